#pragma once
// The page engine opened at run time. The launcher is not linked against WebKitGTK, GTK or
// the tray library: a system without them still reaches main and can say which package is
// missing, instead of stopping in the dynamic loader before any code runs. Only the page
// window and its dialogs include this header; the target is built with cast and argument checks
// of GLib's macros off, so that they call nothing but what the tables below hold.

#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <string>

namespace platform::webview::engine
{

// WebKitGTK 4.1 and what it stands on (GTK 3, GDK, GLib, GIO, libsoup 3, JavaScriptCore,
// cairo, ATK), all found through the engine library's own dependencies.
struct Functions
{
#define LUMARIS_ENGINE_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/webview/engine_functions.inl"
#undef LUMARIS_ENGINE_FUNCTION
};

// The tray icon's library (Ayatana AppIndicator); without it there is no tray icon.
struct TrayFunctions
{
#define LUMARIS_TRAY_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/webview/tray_functions.inl"
#undef LUMARIS_TRAY_FUNCTION
};

// Opens the engine once; false when it or any of its functions is missing, with the loader's
// reason in *failure (the same reason on every later call).
bool Load(std::string* failure = nullptr);
// The functions; only after Load() returned true.
const Functions& Gtk();

// Opens the tray library once (after the engine); false when it is missing.
bool LoadTray();
const TrayFunctions& Tray();

// g_signal_connect, through the table.
inline gulong ConnectSignal(gpointer instance, const char* signal, GCallback callback, gpointer data)
{
    return Gtk().g_signal_connect_data(instance, signal, callback, data, nullptr, GConnectFlags{});
}

// GTK_IS_ENTRY and its kind, through the table.
inline bool IsInstanceOf(gpointer instance, GType type)
{
    return instance != nullptr &&
           Gtk().g_type_check_instance_is_a(static_cast<GTypeInstance*>(instance), type) != FALSE;
}

} // namespace platform::webview::engine

namespace platform::webview
{
using engine::Gtk;
using engine::Tray;
} // namespace platform::webview
