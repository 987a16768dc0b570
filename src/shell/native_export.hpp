#pragma once
// Document exports chosen in the save dialog: HTML written as it came, PDF and PNG rendered by the
// hidden export view and captured. Every export ends with one message to the page.
#include <glib.h>

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/event_sender.hpp"
#include "shell/export_view.hpp"

namespace sorvel::shell {

class NativeExport final : public ExportViewListener {
 public:
  // Scripts for the page go through `tell_page`.
  NativeExport(EventSender events, std::function<void(const std::string&)> tell_page)
      : events_(std::move(events)), tell_page_(std::move(tell_page)) {}
  ~NativeExport() override;

  // The export view's web engine takes a while to start: it starts while the user picks the file.
  void prepare(const std::string& format);
  void on_event(const ExportChosen& chosen);
  void on_event(const RenderReady& ready);
  void on_event(const RenderFinished& finished);

  void on_export_view_message(const char* text) override;
  void on_export_view_committed() override;
  void on_export_view_failed(std::string error) override;

 private:
  struct Job {
    std::uint64_t id;
    std::string format, path, html;
    bool committed = false;  // the view shows this job's document
    bool ready = false;      // its readiness message came; the capture is on its way
  };

  std::expected<void, std::string> make_view();
  void start_next();
  void fail(const Job& job, std::string error);
  bool is_running(std::uint64_t job) const { return running_ && running_->id == job; }

  EventSender events_;
  std::function<void(const std::string&)> tell_page_;
  std::unique_ptr<ExportView> view_;
  // One document in the view at a time: a second export waits for the first to be written, so
  // each file gets its own document, never the one loaded after it.
  std::deque<Job> waiting_;
  std::optional<Job> running_;
  std::uint64_t next_job_ = 1;
  guint watchdog_ = 0;
};

}  // namespace sorvel::shell
