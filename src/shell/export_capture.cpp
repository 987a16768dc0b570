#include "shell/export_capture.hpp"

#include <glib/gstdio.h>

#include <filesystem>
#include <memory>

#include "platform/gobject_ptr.hpp"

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
  job->done(std::string(contents, length));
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

struct SnapshotJob {
  CaptureDone done;
};

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void snapshot_taken(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SnapshotJob> job(static_cast<SnapshotJob*>(data));
  GError* raw_error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &raw_error);
  GErrorPtr error(raw_error);
  if (error) {
    job->done(std::unexpected(std::string("截图失败：") + error->message));
    return;
  }
  if (!surface) {
    job->done(std::unexpected("get_snapshot 返回空（子 webview 可能未渲染）"));
    return;
  }
  std::string png;
  cairo_status_t status = cairo_surface_status(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png_stream(surface, append_bytes, &png);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    job->done(std::unexpected(std::string("PNG 编码失败：") + cairo_status_to_string(status)));
    return;
  }
  job->done(std::move(png));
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

void capture_png(WebKitWebView* view, CaptureDone done) {
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               snapshot_taken, new SnapshotJob{std::move(done)});
}

}  // namespace sorvel::shell
