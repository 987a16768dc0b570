/*
 * Gives each kind of GLib resource a unique_ptr with its matching release call. Wrapping takes
 * over the reference the caller holds and adds none; a null pointer is never passed to the
 * deleter.
 */
#pragma once
// Ownership of GLib objects and errors, released when they go out of scope.
#include <glib-object.h>

#include <memory>
#include <string>

namespace sorvel::platform {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

// Copies the message, so the text outlives the error.
inline std::string error_text(const GErrorPtr& error) {
  return error ? error->message : "unknown error";
}

}  // namespace sorvel::platform
