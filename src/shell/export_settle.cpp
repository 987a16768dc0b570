#include "shell/export_settle.hpp"

#include <cmath>
#include <memory>

#include "platform/gobject_ptr.hpp"

namespace sorvel::shell {

namespace {

using platform::GErrorPtr;
using platform::GObjectPtr;

// The height is the root's box, not its scroll height: that is never less than the view, which
// would give a short document the view's height. A frame is also taken as over after 100 ms, for
// an engine that gives a view nobody sees no frames. The rounds are bounded: a document that never
// stops moving (an endless animation) is taken as it is after about 10 s.
constexpr std::string_view kSettleScript = R"(
await document.fonts.ready;
await Promise.all(Array.from(document.images, (image) => image.decode().catch(() => {})));
const frame = () => new Promise((done) => { requestAnimationFrame(() => done()); setTimeout(done, 100); });
const height = () => Math.ceil(document.documentElement.getBoundingClientRect().height);
let last = height();
for (let round = 0; round < 50; ++round) {
  await frame();
  await frame();
  const now = height();
  if (now === last) break;
  last = now;
}
return last;
)";

void settled(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SettleDone> done(static_cast<SettleDone*>(data));
  GError* raw_error = nullptr;
  GObjectPtr<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
  GErrorPtr error(raw_error);
  if (!value || !jsc_value_is_number(value.get())) {
    (*done)(std::unexpected("导出文档未能完成排版：" + platform::error_text(error)));
    return;
  }
  double height = jsc_value_to_double(value.get());
  if (!std::isfinite(height) || height < 0 || height > UINT32_MAX) {
    (*done)(std::unexpected("导出文档的高度无效"));
    return;
  }
  (*done)(static_cast<std::uint32_t>(height));
}

}  // namespace

void settle_document(WebKitWebView* view, SettleDone done) {
  webkit_web_view_call_async_javascript_function(view, kSettleScript.data(), static_cast<gssize>(kSettleScript.size()),
                                                 nullptr, nullptr, nullptr, nullptr, settled,
                                                 new SettleDone(std::move(done)));
}

}  // namespace sorvel::shell
