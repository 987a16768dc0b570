/*
 * Shows and switches the application the desktop opens Markdown files with. Both routes take a
 * snapshot of the desktop and answer with it as JSON. A post first changes the default for the
 * extension's MIME type, then records in the settings which handler was replaced, so that a later
 * request to disable can hand the files back to it.
 */
#include "server/routes/assoc.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/update_settings.hpp"
#include "platform/association.hpp"
#include "server/extract.hpp"
#include "server/json_response.hpp"
#include "server/service_error.hpp"

namespace sorvel::server {

namespace {

// The only values a post may name, without the dot; the answer lists them in this order.
constexpr std::array<std::string_view, 3> kExtensions = {"md", "markdown", "mdown"};
// Handed the files back when nothing was recorded before sorvel took them over.
constexpr const char* kFallbackType = "text/plain";

struct AssocSetPayload {
  std::string ext;
  bool enable;
  static AssocSetPayload from_json(const nlohmann::json& json) {
    return {required_field<std::string>(json, "ext"), required_field<bool>(json, "enable")};
  }
};

// `handler` is looked up by type, so it stays empty whenever `type` is empty.
struct ExtensionState {
  std::string ext;
  std::optional<std::string> type;
  std::optional<std::string> handler;
};

// A snapshot: it does not follow later changes, which is why post_assoc looks the desktop up again
// before answering.
struct Desktop {
  std::vector<ExtensionState> extensions;
  std::optional<std::string> own;

  static Desktop look_up() {
    Desktop desktop{{}, platform::own_desktop_id()};
    for (std::string_view ext : kExtensions) {
      ExtensionState state{std::string(ext), platform::markdown_type_for_extension(ext), std::nullopt};
      if (state.type) state.handler = platform::default_handler(*state.type);
      desktop.extensions.push_back(std::move(state));
    }
    return desktop;
  }

  // Only an installed desktop entry can be the handler: without one, sorvel opens nothing.
  bool associated(const ExtensionState& state) const { return own && state.handler == own; }

  // The reference points into this snapshot and must not outlive it. post_assoc rejects unknown
  // extensions beforehand, so the fallback to the first entry is not reached from there; look_up()
  // always fills the list, so front() has an element.
  const ExtensionState& of(std::string_view ext) const {
    for (const auto& state : extensions)
      if (state.ext == ext) return state;
    return extensions.front();
  }

  // The desktop keeps one default per MIME type, so extensions of one type switch together.
  std::vector<std::string> sharing_type_with(const ExtensionState& state) const {
    // The extension itself is always in the list. Two extensions without a type do not count as
    // sharing one, although their empty optionals would compare equal.
    std::vector<std::string> sharing;
    for (const auto& other : extensions)
      if (other.ext == state.ext || (state.type && other.type == state.type)) sharing.push_back(other.ext);
    return sharing;
  }

  // Explains to the user why an extension cannot be switched, or which others switch with it. If
  // all three have the type text/markdown, the note for "md" names ".markdown、.mdown"; an
  // extension alone in its type gets no note.
  std::optional<std::string> note(const ExtensionState& state) const {
    if (!state.type) return "系统的 MIME 数据库未登记 ." + state.ext + "（安装 sorvel 时会登记）";
    std::vector<std::string> others;
    for (const auto& ext : sharing_type_with(state))
      if (ext != state.ext) others.push_back("." + ext);
    if (others.empty()) return std::nullopt;
    std::string joined;
    for (const auto& ext : others) joined += (joined.empty() ? "" : "、") + ext;
    return "与 " + joined + " 同属 " + *state.type + " 类型，系统按类型设置默认应用，会一起切换";
  }

  // Unknown handlers, types and notes are sent as null, so each record has the same keys. The
  // outer "supported" is constant, while the one in a record tells whether the extension has a
  // MIME type.
  nlohmann::ordered_json to_json() const {
    auto records = nlohmann::ordered_json::array();
    for (const auto& state : extensions) {
      auto note_text = note(state);
      records.push_back({{"ext", state.ext},
                         {"associated", associated(state)},
                         {"currentHandler", state.handler ? nlohmann::ordered_json(*state.handler) : nullptr},
                         {"supported", state.type.has_value()},
                         {"mimeType", state.type ? nlohmann::ordered_json(*state.type) : nullptr},
                         {"note", note_text ? nlohmann::ordered_json(*note_text) : nullptr}});
    }
    return {{"supported", true}, {"exts", std::move(records)}};
  }
};

// Runs on the blocking pool: GIO reads the desktop's files.
Response get_assoc(Request&, AppState&) {
  return json_response(Desktop::look_up().to_json());
}

// The application to hand the files back to: the one recorded before sorvel took them, when it is
// still installed, else the desktop's default for plain text; never sorvel itself.
std::optional<std::string> give_back_target(const Desktop& desktop, const std::string& captured) {
  // An empty id stands for "no handler recorded". Refusing sorvel's own id keeps a disable from
  // handing the files straight back to it.
  auto usable = [&](const std::string& id) {
    return !id.empty() && id != desktop.own && platform::desktop_entry_installed(id);
  };
  if (usable(captured)) return captured;
  if (auto fallback = platform::default_handler(kFallbackType); fallback && usable(*fallback)) return fallback;
  return std::nullopt;
}

using CapturedChange = std::function<void(std::map<std::string, std::string>&)>;

// Changes the desktop's default for the extension's type; answers what to record in the settings.
std::expected<CapturedChange, ServiceError> switch_association(const Desktop& desktop, const ExtensionState& state,
                                                               bool enable, const Settings& live) {
  auto sharing = desktop.sharing_type_with(state);
  // Already as wanted: the desktop is left alone and the record kept. Without this, enabling twice
  // would record sorvel as the handler it replaced, and the real previous one would be lost.
  if (enable == desktop.associated(state)) return [](auto&) {};
  if (enable) {
    if (!desktop.own)
      return std::unexpected(ServiceError::io("文件关联需要已安装的桌面项 sorvel.desktop（开发版二进制不支持）"));
    if (!state.type) return std::unexpected(ServiceError::io("无法确定 ." + state.ext + " 的系统类型（MIME）"));
    // Without an earlier handler the record is an empty string, which give_back_target later
    // passes over in favour of the plain text default.
    std::string previous = state.handler.value_or("");
    if (auto set = platform::set_default_handler(state.ext, *state.type, *desktop.own); !set)
      return std::unexpected(ServiceError::io(set.error()));
    // Captures by value, because the change is applied after this function has returned. Each
    // extension of the type gets the same previous handler, since the desktop switched them
    // together.
    return [sharing, previous](std::map<std::string, std::string>& captured) {
      for (const auto& ext : sharing) captured[ext] = previous;
    };
  }
  // From here on the extension is associated, so `own` and `handler` hold equal values; a handler
  // is only looked up for a known type, so `state.type` can be dereferenced below.
  auto recorded = live.assocCaptured.find(state.ext);
  auto target = give_back_target(desktop, recorded == live.assocCaptured.end() ? "" : recorded->second);
  if (!target)
    return std::unexpected(ServiceError::io("找不到可接手 ." + state.ext +
                                            " 的其他应用（系统也没有纯文本的默认应用）；请在文件管理器中右键 .md "
                                            "文件 → 「打开方式」另选应用"));
  if (auto set = platform::set_default_handler(state.ext, *state.type, *target); !set)
    return std::unexpected(ServiceError::io(set.error()));
  // Once the files are handed back, the records of all extensions sharing the type are spent.
  return [sharing](std::map<std::string, std::string>& captured) {
    for (const auto& ext : sharing) captured.erase(ext);
  };
}

Response post_assoc(Request& request, AppState& state) {
  auto payload = json_body<AssocSetPayload>(request);
  if (!payload) return std::move(payload.error());
  if (std::find(kExtensions.begin(), kExtensions.end(), payload->ext) == kExtensions.end())
    return error_response(ServiceError::bad_request("unsupported extension: ." + payload->ext));
  // One change at a time: each reads the desktop's state and records what it replaced.
  static std::mutex one_change_at_a_time;
  // Held until the answer is built, so the snapshot, the switch, the record and the final look-up
  // belong to one change.
  std::lock_guard lock(one_change_at_a_time);
  Desktop desktop = Desktop::look_up();
  auto change = switch_association(desktop, desktop.of(payload->ext), payload->enable, state.settings.get());
  if (!change) return error_response(change.error());
  // The change edits the settings passed in at this point, not the earlier copy given to
  // switch_association, so it touches nothing but the association map.
  auto updated = update_settings(state, [&](const Settings& live) {
    Settings next = live;
    (*change)(next.assocCaptured);
    return next;
  });
  if (!updated) return error_response(ServiceError::io(updated.error()));
  return json_response(Desktop::look_up().to_json());
}

}  // namespace

void add_assoc_routes(Router& router) {
  router.add(Method::get, "/api/assoc", get_assoc, Access::guarded, Runs::blocking_pool);
  router.add(Method::post, "/api/assoc", post_assoc, Access::guarded, Runs::blocking_pool);
}

}  // namespace sorvel::server
