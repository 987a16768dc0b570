#pragma once
// The hidden web view that lays out and paints exported documents for PDF and PNG capture. It sits
// in an off-screen window, so the user never sees it, and is reused for every export of the run.
#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <string>

namespace sorvel::shell {

// What the view reports; called on the main thread.
class ExportViewListener {
 public:
  virtual ~ExportViewListener() = default;
  // A text the loaded document posted through `window.ipc.postMessage`.
  virtual void on_export_view_message(const char* text) = 0;
  // The document last given to `load` replaced the previous one; messages from now on are its own.
  virtual void on_export_view_committed() = 0;
  // The document could not be loaded or its renderer went away.
  virtual void on_export_view_failed(std::string error) = 0;
};

class ExportView {
 public:
  // The view keeps this size: documents are laid out at its width. Its height only sets how much
  // it paints for itself, which nobody sees.
  static constexpr int kWidth = 900;
  static constexpr int kHeight = 600;

  // The listener must outlive the view.
  static std::expected<std::unique_ptr<ExportView>, std::string> create(ExportViewListener& listener);
  ~ExportView();
  ExportView(const ExportView&) = delete;
  ExportView& operator=(const ExportView&) = delete;

  // Replaces the document with `html`, loaded without a base address: it must carry everything.
  void load(const std::string& html);
  WebKitWebView* web_view() const { return view_; }

 private:
  explicit ExportView(ExportViewListener& listener) : listener_(listener) {}

  ExportViewListener& listener_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace sorvel::shell
