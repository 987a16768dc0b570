#include "shell/native_export.hpp"

#include <algorithm>
#include <utility>

#include "shell/export_capture.hpp"
#include "shell/export_file.hpp"
#include "shell/export_names.hpp"
#include "shell/export_readiness.hpp"
#include "shell/export_settle.hpp"
#include "shell/html_export.hpp"
#include "shell/page_scripts.hpp"
#include "util/log.hpp"

namespace sorvel::shell {

namespace {

// A document that never reports (an image that never loads, a stuck renderer) ends its export
// with a message instead of holding up every export after it.
constexpr guint kRenderTimeoutS = 120;
// The image ends with this much empty page below the document.
constexpr std::uint32_t kSpaceBelow = 300;

// Posts `event` after `delay_ms` on the main loop; safe when the window has gone meanwhile.
guint post_later(const EventSender& events, guint delay_ms, ShellEvent event) {
  struct Later {
    EventSender events;
    ShellEvent event;
  };
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, delay_ms,
      [](gpointer data) -> gboolean {
        auto* later = static_cast<Later*>(data);
        later->events.post(std::move(later->event));
        return G_SOURCE_REMOVE;
      },
      new Later{events, std::move(event)}, [](gpointer data) { delete static_cast<Later*>(data); });
}

// Stops a timer unless it has already fired (a fired one-shot timer is gone by itself).
void cancel_timer(guint& id) {
  GSource* source = id ? g_main_context_find_source_by_id(nullptr, std::exchange(id, 0)) : nullptr;
  if (source && !g_source_is_destroyed(source)) g_source_destroy(source);
}

}  // namespace

NativeExport::~NativeExport() {
  cancel_timer(watchdog_);
}

void NativeExport::on_event(const ExportChosen& chosen) {
  if (chosen.format == "html") {
    tell_page_(write_html_export(chosen.path, chosen.html));
  } else if (chosen.format == "pdf" || chosen.format == "png") {
    waiting_.push_back(Job{next_job_++, chosen.format, chosen.path, chosen.html});
    if (!running_) start_next();
  } else {
    tell_page_(export_done_script(false, std::nullopt, "未知导出格式：" + chosen.format));
  }
}

std::expected<void, std::string> NativeExport::make_view() {
  if (view_) return {};
  auto created = ExportView::create(*this);
  if (!created) return std::unexpected(created.error());
  view_ = std::move(*created);
  return {};
}

void NativeExport::prepare(const std::string& format) {
  // A failure here is reported by the export itself, if the user goes on with it.
  if (format == "pdf" || format == "png") (void)make_view();
}

void NativeExport::start_next() {
  if (waiting_.empty()) return;
  running_ = std::move(waiting_.front());
  waiting_.pop_front();
  Job& job = *running_;
  logger("sorvel::export")->info("export started format={} path={}", job.format, job.path);
  watchdog_ = post_later(events_, kRenderTimeoutS * 1000,
                         RenderFinished{job.id, job.format, job.path, false, std::nullopt,
                                        "导出超时：文档在 " + std::to_string(kRenderTimeoutS) + " 秒内未能完成渲染"});
  if (auto made = make_view(); !made) {
    fail(job, "创建导出子 webview 失败：" + made.error());
    return;
  }
  view_->load(with_readiness_script(job.html, readiness_script(job.format, job.path)));
  job.html.clear();
}

void NativeExport::fail(const Job& job, std::string error) {
  events_.post(RenderFinished{job.id, job.format, job.path, false, std::nullopt, std::move(error)});
}

void NativeExport::on_export_view_committed() {
  if (running_) running_->committed = true;
}

void NativeExport::on_export_view_failed(std::string error) {
  if (running_ && !running_->ready) fail(*running_, std::move(error));
}

void NativeExport::on_export_view_message(const char* text) {
  auto ready = parse_ready_message(text);
  // Only the document of the export that runs may start its capture, and only once.
  if (!ready || !running_ || !running_->committed || running_->ready || !view_) return;
  if (ready->format != running_->format || ready->path != running_->path) return;
  running_->ready = true;
  // The load event is not the end of layout: the capture waits for the document to settle.
  settle_document(view_->web_view(), [events = events_, job = running_->id, format = ready->format,
                                      path = ready->path](std::expected<std::uint32_t, std::string> height) {
    if (height)
      events.post(RenderReady{job, format, path, *height});
    else
      events.post(RenderFinished{job, format, path, false, std::nullopt, std::move(height.error())});
  });
}

void NativeExport::on_event(const RenderReady& ready) {
  if (!is_running(ready.job)) return;
  if (!view_) {
    fail(*running_, "导出子 webview 不存在");
    return;
  }
  logger("sorvel::export")->info("export document laid out format={} height={} path={}", ready.format, ready.height,
                                 ready.path);
  auto finish = [events = events_, ready](std::expected<std::string, std::string> captured) {
    if (captured)
      events.post(RenderFinished{ready.job, ready.format, ready.path, true, std::move(*captured), {}});
    else
      events.post(RenderFinished{ready.job, ready.format, ready.path, false, std::nullopt, std::move(captured.error())});
  };
  if (ready.format == "pdf")
    capture_pdf(view_->web_view(), std::move(finish));
  else if (ready.format == "png")
    capture_png(view_->web_view(), ready.height, kSpaceBelow, std::move(finish));
  else
    fail(*running_, "未知导出格式：" + ready.format);
}

void NativeExport::on_event(const RenderFinished& finished) {
  if (!is_running(finished.job)) return;
  cancel_timer(watchdog_);
  running_.reset();
  std::string error;
  if (finished.success && finished.data) {
    std::string target = ensure_extension(finished.path, finished.format);
    if (auto written = write_export_file(target, *finished.data); written) {
      logger("sorvel::export")->info("export written format={} bytes={} path={}", finished.format,
                                     finished.data->size(), target);
      tell_page_(export_written_script(target));
    } else {
      error = "写文件失败：" + written.error();
    }
  } else if (finished.success) {
    error = "原生渲染未返回数据";
  } else {
    error = finished.error.empty() ? "导出失败" : finished.error;
  }
  if (!error.empty()) {
    logger("sorvel::export")->warn("export failed format={} path={} error={}", finished.format, finished.path, error);
    tell_page_(export_done_script(false, std::nullopt, error));
  }
  start_next();
}

}  // namespace sorvel::shell
