#include "shell/export_capture.hpp"

#include <glib/gstdio.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>

#include "platform/gobject_ptr.hpp"
#include "shell/pdf_text_map.hpp"
#include "shell/png_stripes.hpp"

namespace sorvel::shell {

namespace {

using platform::GCharPtr;
using platform::GErrorPtr;
using platform::GObjectPtr;

constexpr double kPageMarginMm = 15;

// The print operation writes its file itself; this folder is ours alone and goes with the capture.
struct PrintJob {
  std::filesystem::path folder;
  CaptureDone done;

  std::filesystem::path file() const { return folder / "export.pdf"; }
  ~PrintJob() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void print_finished(WebKitPrintOperation*, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  gchar* contents = nullptr;
  gsize length = 0;
  GError* raw_error = nullptr;
  if (!g_file_get_contents(job->file().c_str(), &contents, &length, &raw_error)) {
    job->done(std::unexpected("PDF 打印未写出文件：" + platform::error_text(GErrorPtr(raw_error))));
    return;
  }
  GCharPtr owned(contents);
  if (length == 0) {
    job->done(std::unexpected("PDF 打印返回空数据"));
    return;
  }
  job->done(with_unified_ideographs(std::string(contents, length)));
}

void print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  job->done(std::unexpected(std::string("PDF 打印失败：") + (error ? error->message : "unknown error")));
  // "finished" follows "failed"; only one answer goes out.
  job->done = [](auto) {};
}

GObjectPtr<GtkPageSetup> a4_page_setup() {
  GObjectPtr<GtkPageSetup> setup(gtk_page_setup_new());
  GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  gtk_page_setup_set_paper_size(setup.get(), a4);
  gtk_paper_size_free(a4);
  gtk_page_setup_set_orientation(setup.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup.get(), kPageMarginMm, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup.get(), kPageMarginMm, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup.get(), kPageMarginMm, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup.get(), kPageMarginMm, GTK_UNIT_MM);
  return setup;
}

// The image is taken band by band, since no drawing surface holds a document taller than about
// 32 000 px; only one band is in memory at a time. The view stays small and never scrolls: the
// body becomes a box one band tall that scrolls its content to the band, and the whole (one band
// tall) document is snapshotted. A view as tall as a band would also repaint each band for a
// screen nobody sees, which took more time than the capture itself.
constexpr std::uint32_t kBandRows = 10000;

struct BandCapture {
  GObjectPtr<WebKitWebView> view;
  std::uint32_t height;        // rows of the image: the document and the space below it
  std::uint32_t space_below;
  std::uint32_t next_row = 0;  // the first row not yet encoded
  std::unique_ptr<PngStripes> png;
  // The band before, compressed on threads of their own while the view paints the next; answers
  // what stopped it, if anything. Declared after `png`, so that it is waited for before `png` goes.
  std::future<std::string> encoding;
  CaptureDone done;

  std::uint32_t band_rows() const { return std::min(kBandRows, height - next_row); }
};

// Waits for the band before; answers what stopped it, or nothing.
std::string encoding_error(BandCapture& capture) {
  return capture.encoding.valid() ? capture.encoding.get() : std::string();
}

// A band is compressed as two stripes at once: the two cores of a modest machine, while the web
// engine paints the next band.
std::string encode_band(PngStripes& png, const PixelRows& band, bool last) {
  std::uint32_t upper_rows = band.rows / 2;
  auto lower = std::async(std::launch::async, [&band, upper_rows, last] {
    return compress_stripe(band.rows_from(upper_rows, band.rows - upper_rows), last);
  });
  auto upper = compress_stripe(band.rows_from(0, upper_rows), false);
  auto lower_done = lower.get();
  for (auto* stripe : {&upper, &lower_done}) {
    if (!*stripe) return stripe->error();
    if (!png.add(**stripe)) return "PNG 编码失败：行数不符";
  }
  return {};
}

void capture_next_band(std::unique_ptr<BandCapture> capture);

void band_taken(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BandCapture> capture(static_cast<BandCapture*>(data));
  GError* raw_error = nullptr;
  cairo_surface_t* raw_surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &raw_error);
  GErrorPtr error(raw_error);
  std::shared_ptr<cairo_surface_t> surface(raw_surface, [](cairo_surface_t* s) {
    if (s) cairo_surface_destroy(s);
  });
  if (error) {
    capture->done(std::unexpected(std::string("截图失败：") + error->message));
    return;
  }
  if (!surface || cairo_surface_get_type(surface.get()) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    capture->done(std::unexpected("get_snapshot 返回空（子 webview 可能未渲染）"));
    return;
  }
  cairo_surface_flush(surface.get());
  cairo_format_t format = cairo_image_surface_get_format(surface.get());
  auto width = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface.get()));
  auto rows = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface.get()));
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
    capture->done(std::unexpected("截图失败：不支持的像素格式"));
    return;
  }
  if (std::string error = encoding_error(*capture); !error.empty()) {
    capture->done(std::unexpected(error));
    return;
  }
  if (!capture->png) capture->png = std::make_unique<PngStripes>(width, capture->height);
  PngStripes& png = *capture->png;
  // A document shorter than the view is snapshotted at the view's height; the band is its top.
  std::uint32_t band = capture->band_rows();
  if (width != png.width() || rows < band) {
    capture->done(std::unexpected("截图失败：第 " + std::to_string(capture->next_row) + " 行起的图像大小不符"));
    return;
  }
  capture->next_row += band;
  bool last = capture->next_row == capture->height;
  capture->encoding = std::async(std::launch::async, [&png, surface, band, width, last,
                                                      has_alpha = format == CAIRO_FORMAT_ARGB32] {
    PixelRows rows{cairo_image_surface_get_data(surface.get()),
                   static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get())), width, band, has_alpha};
    return encode_band(png, rows, last);
  });
  if (!last) {
    capture_next_band(std::move(capture));
    return;
  }
  if (std::string error = encoding_error(*capture); !error.empty()) {
    capture->done(std::unexpected(error));
    return;
  }
  capture->done(png.finish());
}

void band_shown(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BandCapture> capture(static_cast<BandCapture*>(data));
  GError* raw_error = nullptr;
  GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
  GErrorPtr error(raw_error);
  if (!value || !jsc_value_is_number(value.get())) {
    capture->done(std::unexpected("截图失败：无法滚动导出视图：" + platform::error_text(error)));
    return;
  }
  // The body could not scroll as far as the band: its rows would repeat others.
  if (jsc_value_to_double(value.get()) != capture->next_row) {
    capture->done(std::unexpected("截图失败：导出视图未滚动到第 " + std::to_string(capture->next_row) + " 行"));
    return;
  }
  webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT,
                               WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, band_taken, capture.release());
}

// The body's box and scrolling leave the layout of its content as it was: its padding already
// keeps its content's margins apart from it. Its bottom padding grows by the space below the
// document, and a pixel for the document's height having been rounded up, so that the last band
// can be scrolled to; the script answers where the body stands.
void capture_next_band(std::unique_ptr<BandCapture> capture) {
  std::string script = "{const root=document.documentElement,body=document.body;";
  if (capture->next_row == 0)
    script += "root.style.overflow='hidden';body.style.overflow='hidden';body.style.scrollbarWidth='none';"
              "body.style.boxSizing='border-box';body.style.paddingBottom='calc('+getComputedStyle(body).paddingBottom+' + " +
              std::to_string(capture->space_below + 1) + "px)';";
  script += "body.style.height='" + std::to_string(capture->band_rows()) + "px';body.scrollTop=" +
            std::to_string(capture->next_row) + ";body.scrollTop}";
  WebKitWebView* view = capture->view.get();
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, band_shown, capture.release());
}

}  // namespace

void capture_pdf(WebKitWebView* view, CaptureDone done) {
  GError* raw_error = nullptr;
  GCharPtr folder(g_dir_make_tmp("sorvel-pdf-XXXXXX", &raw_error));
  if (!folder) {
    done(std::unexpected("无法创建临时文件：" + platform::error_text(GErrorPtr(raw_error))));
    return;
  }
  auto* job = new PrintJob{folder.get(), std::move(done)};
  GCharPtr uri(g_filename_to_uri(job->file().c_str(), nullptr, nullptr));

  GObjectPtr<GtkPrintSettings> settings(gtk_print_settings_new());
  gtk_print_settings_set_printer(settings.get(), "Print to File");
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());

  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  webkit_print_operation_set_print_settings(operation, settings.get());
  webkit_print_operation_set_page_setup(operation, a4_page_setup().get());
  g_signal_connect(operation, "failed", G_CALLBACK(print_failed), job);
  // The operation keeps itself alive until it has finished; the job goes with it.
  g_signal_connect_data(operation, "finished", G_CALLBACK(print_finished), job,
                        [](gpointer data, GClosure*) { delete static_cast<PrintJob*>(data); }, GConnectFlags{});
  webkit_print_operation_print(operation);
  g_object_unref(operation);
}

void capture_png(WebKitWebView* view, std::uint32_t document_height, std::uint32_t space_below, CaptureDone done) {
  if (document_height == 0) {
    done(std::unexpected("截图失败：文档高度为 0"));
    return;
  }
  auto capture = std::make_unique<BandCapture>(BandCapture{GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(view))),
                                                           document_height + space_below, space_below, 0, nullptr, {},
                                                           std::move(done)});
  capture_next_band(std::move(capture));
}

}  // namespace sorvel::shell
