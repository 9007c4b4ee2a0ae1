/*
 * Puts a web page in a frameless GTK window and connects it to the program. Page messages go from
 * the bridge object through the forwarder script to onScriptMessage, and answers return through
 * postJson; scheme requests, navigation and window changes reach the program as event callbacks.
 * Native text fields, a tray icon, a socket for later starts, the clipboard and the main loop are
 * built on the same GTK function table, which must be loaded before use. GTK callbacks carry raw
 * object pointers, so teardown order matters throughout.
 */
#include "platform/webview/webview.h"

#include "platform/webview/engine_library.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::webview
{
namespace
{

// Quit stores the code here and RunLoop returns it once gtk_main ends. RunLoop clears it first, so
// a run reports only a Quit made during that run.
int gExitCode = 0;

// The page's side of the bridge, in the page's own world of the top frame only: the
// WebView2-shaped object the page talks through. Messages to the native side go out as a
// window message to this same window, which only the bridge's own world forwards. The object
// is handed out once: the page's own script takes it as it starts and the global is gone
// afterwards, so nothing added to the page later (a frame of the same origin included) can
// reach it through window.chrome.
constexpr const char* kPageBridge = R"JS(
(() => {
  const listeners = new Set();
  const post = window.postMessage.bind(window);
  const bridge = Object.freeze({
    postMessage(data) { post({ lumarisPageMessage: data }, '*'); },
    addEventListener(type, listener) { if (type === 'message') listeners.add(listener); },
    removeEventListener(type, listener) { if (type === 'message') listeners.delete(listener); },
  });
  Object.defineProperty(window, '__lumarisReceive', {
    value(text) {
      const data = JSON.parse(text);
      for (const listener of listeners) { try { listener({ data }); } catch (e) { console.error(e); } }
    },
  });
  window.chrome = window.chrome || {};
  Object.defineProperty(window.chrome, 'webview', {
    configurable: true,
    get() { delete window.chrome.webview; return bridge; },
  });
})();
)JS";

// The bridge's own world (the page cannot reach it): forwards a message only when the top
// frame itself posted it to itself while showing the index page. The index address is put
// in front of this text by the program.
constexpr const char* kForwarder = R"JS(
window.addEventListener('message', (event) => {
  if (event.source !== window || location.href !== LUMARIS_INDEX) return;
  const data = event.data;
  if (!data || typeof data !== 'object' || !('lumarisPageMessage' in data)) return;
  window.webkit.messageHandlers.lumaris.postMessage(JSON.stringify(data.lumarisPageMessage));
});
)JS";

// The bridge's world of every other frame, before anything of that frame runs: the page has no
// frames of its own, so a frame (an inline srcdoc or about: document, which no address check
// stops) is taken out of the page before its script can run.
constexpr const char* kFrameGuard = R"JS(
if (window.top !== window) {
  try { window.stop(); } catch (e) {}
  try { if (window.frameElement) window.frameElement.remove(); } catch (e) {}
}
)JS";

// The forwarder, the frame guard and the "lumaris" message handler must all be registered under
// this one world name. Under another name the forwarder would find no
// window.webkit.messageHandlers.lumaris to post to.
constexpr const char* kBridgeWorld = "lumaris-bridge";

// Shared by PostToWindowThread and RunAfter. Returning G_SOURCE_REMOVE makes the source fire once.
// The function object is not deleted here but in DeletePosted, which GLib calls when the source
// goes, so work that is cancelled before it ran is freed as well.
gboolean RunPosted(gpointer data)
{
    auto* work = static_cast<std::function<void()>*>(data);
    (*work)();
    return G_SOURCE_REMOVE;
}

void DeletePosted(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

std::string JsStringLiteral(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (static_cast<unsigned char>(c) < 0x20)
        {
            // An escape is six characters and a terminator, so it fits: c is below 0x20 here and
            // never needs more than four hex digits.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        }
        else
        {
            out += c;
        }
    }
    return out + "\"";
}

// Holds one custom-scheme request until it is answered. request_ is an owned reference and also
// the state: non-null means unanswered, and respond sets it to null, so the first answer counts,
// later ones do nothing, and the destructor reports a failure only when no answer came. onScheme
// shares the object through a shared_ptr, so a handler may keep it and answer later. WebKit's
// calls belong on the window thread, and that goes for the last release too.
class GtkResourceRequest final : public ResourceRequest
{
public:
    // The parentheses around g_object_ref keep GLib's macro of that name from expanding, so the
    // call goes through the table's pointer; that returns an untyped pointer, hence the cast. The
    // address is copied into a string of its own, and a request without a method counts as GET.
    explicit GtkResourceRequest(WebKitURISchemeRequest* request)
        : request_(WEBKIT_URI_SCHEME_REQUEST((Gtk().g_object_ref)(request))),
          uri_(Gtk().webkit_uri_scheme_request_get_uri(request)),
          method_(Gtk().webkit_uri_scheme_request_get_http_method(request) ? Gtk().webkit_uri_scheme_request_get_http_method(request)
                                                                      : "GET")
    {
    }
    ~GtkResourceRequest() override
    {
        if (request_ != nullptr)
        {
            // Never left hanging: a request dropped without an answer ends as a failure.
            GError* error = Gtk().g_error_new_literal(Gtk().g_io_error_quark(), G_IO_ERROR_CANCELLED, "No answer");
            Gtk().webkit_uri_scheme_request_finish_error(request_, error);
            Gtk().g_error_free(error);
            Gtk().g_object_unref(request_);
        }
    }

    const std::string& uri() const override { return uri_; }
    const std::string& method() const override { return method_; }

    void respond(std::uint32_t status, std::string_view reason, std::string body, std::string_view headers) override
    {
        if (request_ == nullptr)
        {
            return;
        }
        const gsize size = body.size();
        // WebKit reads the stream after respond has returned and body is gone, so the bytes are
        // copied into GLib memory. The stream owns that copy and releases it with g_free.
        gpointer bytes = Gtk().g_memdup2(body.data(), size);
        GInputStream* stream = Gtk().g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), Gtk().g_free);
        WebKitURISchemeResponse* response = Gtk().webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
        // A string_view need not end in a null byte, while the C functions expect one; the header
        // name and value below are copied for the same reason.
        const std::string reasonText(reason);
        Gtk().webkit_uri_scheme_response_set_status(response, status, reasonText.c_str());
        SoupMessageHeaders* soupHeaders = Gtk().soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        std::string_view rest = headers;
        // Takes one CRLF-ended line per round. "Content-Type: text/html\r\nX-A: 1" gives two
        // rounds: the second finds no CRLF, so substr takes all that is left, rest becomes empty
        // and the loop ends.
        while (!rest.empty())
        {
            const std::size_t end = rest.find("\r\n");
            const std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
            const std::size_t colon = line.find(':');
            // A line without a colon, such as the empty one between two CRLF pairs, is no header
            // and is skipped.
            if (colon == std::string_view::npos)
            {
                continue;
            }
            std::string name(line.substr(0, colon));
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
            {
                value.remove_prefix(1);
            }
            const std::string valueText(value);
            // The type is set on the response itself and also kept among the headers. Header names
            // ignore case, so "content-type" matches too.
            if (Gtk().g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            {
                Gtk().webkit_uri_scheme_response_set_content_type(response, valueText.c_str());
            }
            Gtk().soup_message_headers_append(soupHeaders, name.c_str(), valueText.c_str());
        }
        Gtk().webkit_uri_scheme_response_set_http_headers(response, soupHeaders); // takes the headers
        Gtk().webkit_uri_scheme_request_finish_with_response(request_, response);
        // The finished request keeps what it needs, so the references taken here are dropped.
        // Setting request_ to null afterwards is what stops a second respond and the destructor
        // from finishing the request again.
        Gtk().g_object_unref(response);
        Gtk().g_object_unref(stream);
        Gtk().g_object_unref(request_);
        request_ = nullptr;
    }

private:
    WebKitURISchemeRequest* request_;
    std::string uri_;
    std::string method_;
};

// The frame a text field asked for, as data on its entry.
constexpr const char* kFieldFrame = "lumaris-field-frame";

// Answers the overlay's get-child-position signal. TRUE makes GTK use the rectangle written here,
// FALSE leaves the child to its normal alignment. The data is a pointer to the field's own frame_,
// so one handler per window serves all fields and sees the latest place call.
gboolean PlaceOverlayChild(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer)
{
    const auto* frame = static_cast<const GdkRectangle*>(Gtk().g_object_get_data(G_OBJECT(child), kFieldFrame));
    if (frame == nullptr)
    {
        return FALSE;
    }
    *allocation = *frame;
    return TRUE;
}

// A GtkEntry in the page window's overlay, above the web view.
class GtkTextField final : public TextField
{
public:
    GtkTextField(GtkOverlay* overlay, const TextFieldOptions& options, TextFieldEvents events)
        : events_(std::move(events)), family_(options.fontFamily)
    {
        for (int i = 0; i < 3; ++i)
        {
            text_[i] = options.textColor[i];
            background_[i] = options.backgroundColor[i];
        }
        // A new widget starts with a floating reference. Sinking it gives this object a reference
        // of its own, so entry_ stays a valid pointer even when the window has destroyed its
        // children before the field goes.
        entry_ = Gtk().gtk_entry_new();
        (Gtk().g_object_ref_sink)(entry_);
        Gtk().gtk_entry_set_has_frame(GTK_ENTRY(entry_), FALSE);
        // Zero characters takes away the entry's default minimum width, so that it can be laid out
        // in a narrow frame.
        Gtk().gtk_entry_set_width_chars(GTK_ENTRY(entry_), 0);
        if (options.maxLength > 0)
        {
            Gtk().gtk_entry_set_max_length(GTK_ENTRY(entry_), options.maxLength);
        }
        Gtk().gtk_widget_set_halign(entry_, GTK_ALIGN_FILL);
        Gtk().gtk_widget_set_valign(entry_, GTK_ALIGN_FILL);
        // Keeps the field hidden until place shows it, even when gtk_widget_show_all runs over the
        // window.
        Gtk().gtk_widget_set_no_show_all(entry_, TRUE);
        // Stores the address of frame_, not a copy, so place only has to change the member. The
        // object must therefore stay where it is in memory, and the destructor removes the pointer
        // before frame_ ends.
        Gtk().g_object_set_data(G_OBJECT(entry_), kFieldFrame, &frame_);
        css_ = Gtk().gtk_css_provider_new();
        Gtk().gtk_style_context_add_provider(Gtk().gtk_widget_get_style_context(entry_), GTK_STYLE_PROVIDER(css_),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        applyStyle();
        if (AtkObject* accessible = Gtk().gtk_widget_get_accessible(entry_); accessible != nullptr)
        {
            Gtk().atk_object_set_name(accessible, options.accessibleName.c_str());
        }
        // The handlers all get this object as their data, and the destructor finds them by that
        // value to disconnect them in one call. A handler connected with other data would outlive
        // the field.
        engine::ConnectSignal(entry_, "focus-in-event", G_CALLBACK(&GtkTextField::onFocusIn), this);
        engine::ConnectSignal(entry_, "focus-out-event", G_CALLBACK(&GtkTextField::onFocusOut), this);
        engine::ConnectSignal(entry_, "changed", G_CALLBACK(&GtkTextField::onChanged), this);
        engine::ConnectSignal(entry_, "key-press-event", G_CALLBACK(&GtkTextField::onKeyPress), this);
        engine::ConnectSignal(entry_, "key-release-event", G_CALLBACK(&GtkTextField::onKeyRelease), this);
        Gtk().gtk_overlay_add_overlay(overlay, entry_);
    }

    ~GtkTextField() override
    {
        // The handlers go first, because wiping the text and destroying the entry emit signals
        // that would otherwise call into events_ while the field is being taken down. The text is
        // wiped while the entry and its buffer still exist, and the object's own reference is
        // dropped last.
        Gtk().g_signal_handlers_disconnect_matched(entry_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
        Gtk().g_object_set_data(G_OBJECT(entry_), kFieldFrame, nullptr);
        clear();
        Gtk().gtk_widget_destroy(entry_);
        Gtk().g_object_unref(entry_);
        Gtk().g_object_unref(css_);
    }

    // Coordinates count from the overlay's top left corner, which is also the web view's. Placing
    // a field shows it as well, so this undoes hide.
    void place(int x, int y, int width, int height) override
    {
        // The overlay asks for the frame (kFieldFrame): exactly this, even below the
        // entry's own natural height.
        frame_ = GdkRectangle{x, y, width, height};
        Gtk().gtk_widget_show(entry_);
        Gtk().gtk_widget_queue_resize(entry_);
    }

    void hide() override { Gtk().gtk_widget_hide(entry_); }
    bool visible() const override { return Gtk().gtk_widget_get_visible(entry_) != FALSE; }

    void setReadOnly(bool readOnly) override { Gtk().gtk_editable_set_editable(GTK_EDITABLE(entry_), !readOnly); }
    bool readOnly() const override { return Gtk().gtk_editable_get_editable(GTK_EDITABLE(entry_)) == FALSE; }

    // Zero shows the text in clear. Any other character is installed before visibility is switched
    // off, so the field does not draw GTK's default mask first; going back to zero leaves the old
    // character set but unused.
    void setMaskCharacter(char32_t mask) override
    {
        if (mask != 0)
        {
            Gtk().gtk_entry_set_invisible_char(GTK_ENTRY(entry_), static_cast<gunichar>(mask));
        }
        Gtk().gtk_entry_set_visibility(GTK_ENTRY(entry_), mask == 0);
    }

    // The page may send the same height again on every layout, and an unchanged one must not cost
    // a new parse of the style sheet.
    void setFontHeight(int pixels) override
    {
        if (pixels != fontHeight_)
        {
            fontHeight_ = pixels;
            applyStyle();
        }
    }

    // Hands out a plain copy. clear wipes only the entry's own buffer, so a caller reading a
    // secret has to wipe what it gets from here itself.
    std::string text() const override
    {
        const char* text = Gtk().gtk_entry_get_text(GTK_ENTRY(entry_));
        return text != nullptr ? text : "";
    }

    void clear() override
    {
        GtkEntryBuffer* buffer = Gtk().gtk_entry_get_buffer(GTK_ENTRY(entry_));
        // The size is asked for in bytes, not characters: four two-byte characters take 8 bytes,
        // and a character count of 4 would leave half of them in memory. An empty buffer has
        // nothing to wipe, so it returns before its storage is touched.
        const gsize bytes = Gtk().gtk_entry_buffer_get_bytes(buffer);
        if (bytes == 0)
        {
            return;
        }
        // The buffer's own storage: zeroed before it is emptied, as deleting only moves the end.
        std::memset(const_cast<gchar*>(Gtk().gtk_entry_buffer_get_text(buffer)), 0, bytes);
        Gtk().gtk_entry_buffer_delete_text(buffer, 0, -1);
    }

    void focus() override
    {
        // GTK selects an entry's whole text when it takes the focus: a field that has it keeps
        // its caret, so keys typed before a late request to focus it are not replaced.
        if (!Gtk().gtk_widget_has_focus(entry_))
        {
            Gtk().gtk_widget_grab_focus(entry_);
        }
    }

private:
    // Writes the whole style sheet anew from the stored colours, font and height, because loading
    // a provider replaces its earlier rules. Zero minimum sizes and padding override the theme,
    // which would otherwise make the entry larger than a small frame. The caret takes the text
    // colour, and a height not yet set (0) is drawn at 15 pixels.
    void applyStyle()
    {
        char css[512];
        std::snprintf(css, sizeof(css),
                      "entry { min-height: 0; min-width: 0; padding: 0; margin: 0; border: none; border-radius: 0;"
                      " box-shadow: none; outline: none; background: rgb(%d,%d,%d); color: rgb(%d,%d,%d);"
                      " caret-color: rgb(%d,%d,%d); font-family: \"%s\", sans-serif; font-size: %dpx; }",
                      background_[0], background_[1], background_[2], text_[0], text_[1], text_[2], text_[0], text_[1],
                      text_[2], family_.c_str(), fontHeight_ > 0 ? fontHeight_ : 15);
        Gtk().gtk_css_provider_load_from_data(css_, css, -1, nullptr);
    }

    static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer data)
    {
        auto* self = static_cast<GtkTextField*>(data);
        if (self->events_.focusIn)
        {
            self->events_.focusIn();
        }
        // FALSE lets GTK's own focus handling run as well; with TRUE the entry would miss the
        // event and not show its caret.
        return FALSE;
    }

    static gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer data)
    {
        auto* self = static_cast<GtkTextField*>(data);
        // A key released while something else has the focus never reaches onKeyRelease. Without
        // this, a Tab that moved the focus away would stay in pressed_, and its next press here
        // would be reported as a repeat.
        self->pressed_.clear();
        if (self->events_.focusOut)
        {
            self->events_.focusOut();
        }
        return FALSE;
    }

    static void onChanged(GtkEditable*, gpointer data)
    {
        auto* self = static_cast<GtkTextField*>(data);
        if (self->events_.changed)
        {
            self->events_.changed();
        }
    }

    // Decides which keys the entry gets. Escape is swallowed, Enter and Tab go to the key event
    // instead of activating the entry or moving GTK's focus, and everything else returns FALSE and
    // is typed as usual. TRUE stops a key even when no key callback is set.
    static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data)
    {
        auto* self = static_cast<GtkTextField*>(data);
        const guint key = event->keyval;
        const bool enter = key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter;
        const bool tab = key == GDK_KEY_Tab || key == GDK_KEY_ISO_Left_Tab || key == GDK_KEY_KP_Tab;
        if (key == GDK_KEY_Escape)
        {
            return TRUE;
        }
        if (!enter && !tab)
        {
            return FALSE;
        }
        // X reports a held key as presses without releases between them.
        const bool repeat = !self->pressed_.insert(event->hardware_keycode).second;
        // Shift with Tab usually arrives as the separate key value ISO_Left_Tab, so that value
        // counts as shift whatever the modifier state says.
        const bool shift = (event->state & GDK_SHIFT_MASK) != 0 || key == GDK_KEY_ISO_Left_Tab;
        if (self->events_.key)
        {
            self->events_.key(enter ? TextFieldKey::Enter : TextFieldKey::Tab, shift, repeat);
        }
        return TRUE;
    }

    static gboolean onKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data)
    {
        auto* self = static_cast<GtkTextField*>(data);
        // Makes the next press of this key count as new. For keys that onKeyPress did not record,
        // erase finds nothing and does no harm.
        self->pressed_.erase(event->hardware_keycode);
        if (event->keyval == GDK_KEY_Caps_Lock && self->events_.capsLockReleased)
        {
            self->events_.capsLockReleased();
        }
        return FALSE;
    }

    TextFieldEvents events_;
    std::string family_;
    int text_[3] = {};
    int background_[3] = {};
    int fontHeight_ = 0;
    GtkWidget* entry_ = nullptr;
    GtkCssProvider* css_ = nullptr;
    GdkRectangle frame_{};
    // Hardware codes of the Enter and Tab keys now held down, kept only to tell a repeat from a
    // first press.
    std::set<guint16> pressed_;
};

// Owns the page window from create to destroy. window_, view_ and overlay_ are borrowed from GTK
// and become null in onDestroy, however the window came to its end, so methods test them for null.
// content_ and systemBus_ are references of its own, released in destroy. The signal handlers and
// the scheme handler hold this object's raw address, so it must not move. create has to run once
// before the other methods are used.
class GtkPageWindow final : public PageWindow
{
public:
    GtkPageWindow(const PageWindowOptions& options, PageWindowEvents events)
        : options_(options), events_(std::move(events))
    {
    }

    // Builds in order of need: the context with its scheme, then the scripts, then the view that
    // uses both, then the window around it. Loading the index comes last, because the very first
    // load already depends on the scheme handler, the injected scripts and the navigation check.
    bool create()
    {
        // The variable has to be in the environment before the web context is made, as WebKit
        // reads it while starting up. With developer tools off or port 0 the environment is left
        // as it is.
        if (options_.developerTools && options_.inspectorPort != 0)
        {
            // The remote inspector listens on the loopback address only.
            const std::string address = "127.0.0.1:" + std::to_string(options_.inspectorPort);
            Gtk().g_setenv("WEBKIT_INSPECTOR_SERVER", address.c_str(), TRUE);
        }
        const std::string data = options_.dataFolder.string();
        const std::string cache = (options_.dataFolder / "Cache").string();
        WebKitWebsiteDataManager* manager = Gtk().webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        context_ = Gtk().webkit_web_context_new_with_website_data_manager(manager);
        Gtk().g_object_unref(manager);
        Gtk().webkit_web_context_register_uri_scheme(context_, options_.scheme.c_str(), &GtkPageWindow::onScheme, this,
                                               nullptr);
        WebKitSecurityManager* security = Gtk().webkit_web_context_get_security_manager(context_);
        // Secure makes WebKit treat the scheme like https rather than as insecure content, and
        // CORS-enabled lets cross-origin requests be made to it. Both apply to the whole context,
        // so they are set before a view exists.
        Gtk().webkit_security_manager_register_uri_scheme_as_secure(security, options_.scheme.c_str());
        Gtk().webkit_security_manager_register_uri_scheme_as_cors_enabled(security, options_.scheme.c_str());

        content_ = Gtk().webkit_user_content_manager_new();
        // Injected at document start, because the page takes the bridge as its own script begins.
        // The two null lists mean no address filter; which page may really send is decided by the
        // forwarder and again in onScriptMessage.
        WebKitUserScript* bridge = Gtk().webkit_user_script_new(kPageBridge, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        Gtk().webkit_user_content_manager_add_script(content_, bridge);
        Gtk().webkit_user_script_unref(bridge);
        // The forwarder compares against LUMARIS_INDEX, so the declaration must stand in front of
        // its text. Quoting through JsStringLiteral keeps a quote or backslash in the address from
        // ending the literal early.
        const std::string forwarder = "const LUMARIS_INDEX = " + JsStringLiteral(options_.indexUrl) + ";\n" + kForwarder;
        WebKitUserScript* forward = Gtk().webkit_user_script_new_for_world(
            forwarder.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            kBridgeWorld, nullptr, nullptr);
        Gtk().webkit_user_content_manager_add_script(content_, forward);
        Gtk().webkit_user_script_unref(forward);
        // Unlike the two scripts above, this one goes into all frames, since it has to run inside
        // the very frames it removes. In the top frame its condition is false and it does nothing.
        WebKitUserScript* guard = Gtk().webkit_user_script_new_for_world(
            kFrameGuard, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            kBridgeWorld, nullptr, nullptr);
        Gtk().webkit_user_content_manager_add_script(content_, guard);
        Gtk().webkit_user_script_unref(guard);
        // Registered for the bridge's world only, so the page's own script finds no such handler.
        // The signal name below carries the same "lumaris" after its colons; the two must change
        // together.
        Gtk().webkit_user_content_manager_register_script_message_handler_in_world(content_, "lumaris", kBridgeWorld);
        engine::ConnectSignal(content_, "script-message-received::lumaris", G_CALLBACK(&GtkPageWindow::onScriptMessage),
                         this);

        // A view accepts its context and content manager only while it is being constructed, so
        // both are passed as properties here.
        view_ = WEBKIT_WEB_VIEW(Gtk().g_object_new(Gtk().webkit_web_view_get_type(), "web-context", context_, "user-content-manager",
                                             content_, nullptr));
        WebKitSettings* settings = Gtk().webkit_web_view_get_settings(view_);
        Gtk().webkit_settings_set_enable_developer_extras(settings, options_.developerTools);
        Gtk().webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
        Gtk().webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        if (options_.softwareOnly)
        {
            Gtk().webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        }
        // Channels from 0 to 255 become 0.0 to 1.0, so 51 gives 0.2. The colour shows until the
        // page has painted its own background.
        GdkRGBA background{options_.background[0] / 255.0, options_.background[1] / 255.0,
                           options_.background[2] / 255.0, 1.0};
        Gtk().webkit_web_view_set_background_color(view_, &background);
        engine::ConnectSignal(view_, "decide-policy", G_CALLBACK(&GtkPageWindow::onDecidePolicy), this);
        engine::ConnectSignal(view_, "context-menu", G_CALLBACK(&GtkPageWindow::onContextMenu), this);
        engine::ConnectSignal(view_, "load-changed", G_CALLBACK(&GtkPageWindow::onLoadChanged), this);

        window_ = Gtk().gtk_window_new(GTK_WINDOW_TOPLEVEL);
        Gtk().gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
        // Without the window manager's title bar, moving, minimizing, maximizing and closing must
        // come from the page, through beginDrag, minimize, toggleMaximize and showWindowMenu.
        Gtk().gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
        GdkGeometry hints{};
        hints.min_width = options_.minWidth;
        hints.min_height = options_.minHeight;
        Gtk().gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
        const int width = options_.frame.right - options_.frame.left;
        const int height = options_.frame.bottom - options_.frame.top;
        // right and bottom lie just outside the frame: left 100 and right 1300 make a width of
        // 1200. An empty or inverted frame leaves size and place to GTK and the window manager.
        if (width > 0 && height > 0)
        {
            Gtk().gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
            Gtk().gtk_window_move(GTK_WINDOW(window_), options_.frame.left, options_.frame.top);
        }
        // The view lies under an overlay so that native fields can be laid over the page.
        overlay_ = Gtk().gtk_overlay_new();
        engine::ConnectSignal(overlay_, "get-child-position", G_CALLBACK(&PlaceOverlayChild), nullptr);
        Gtk().gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(view_));
        Gtk().gtk_container_add(GTK_CONTAINER(window_), overlay_);
        engine::ConnectSignal(view_, "size-allocate", G_CALLBACK(&GtkPageWindow::onViewAllocated), this);
        engine::ConnectSignal(window_, "delete-event", G_CALLBACK(&GtkPageWindow::onDelete), this);
        engine::ConnectSignal(window_, "destroy", G_CALLBACK(&GtkPageWindow::onDestroy), this);
        engine::ConnectSignal(window_, "window-state-event", G_CALLBACK(&GtkPageWindow::onWindowState), this);
        engine::ConnectSignal(window_, "configure-event", G_CALLBACK(&GtkPageWindow::onConfigure), this);
        engine::ConnectSignal(window_, "notify::is-active", G_CALLBACK(&GtkPageWindow::onActiveChanged), this);
        if (options_.maximized)
        {
            Gtk().gtk_window_maximize(GTK_WINDOW(window_));
        }
        // Resume from sleep: logind's PrepareForSleep(false) on the system bus, where one runs.
        systemBus_ = Gtk().g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
        // Without a system bus the pointer stays null: the window works as usual, resumed is never
        // raised, and destroy has nothing to unsubscribe.
        if (systemBus_ != nullptr)
        {
            sleepSubscription_ = Gtk().g_dbus_connection_signal_subscribe(
                systemBus_, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &GtkPageWindow::onSleepSignal, this,
                nullptr);
        }
        Gtk().gtk_widget_show_all(window_);
        navigateToIndex();
        return true;
    }

    ~GtkPageWindow() override { destroy(); }

    // Passes the JSON to the page as an argument rather than as part of the script, so it needs no
    // escaping. __lumarisReceive parses it and calls the page's listeners. The call runs in the
    // page's own world, where the bridge script defined that function. There is no completion
    // callback, so a failure is not reported, and after the window is destroyed the message is
    // dropped.
    void postJson(const std::string& json) override
    {
        if (view_ == nullptr)
        {
            return;
        }
        GVariantBuilder builder;
        // The dictionary's keys become the names the script can use: the entry "text" is the
        // variable text in the call below. Ending the builder yields a floating value, which the
        // WebKit call takes over.
        Gtk().g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        Gtk().g_variant_builder_add(&builder, "{sv}", "text", Gtk().g_variant_new_string(json.c_str()));
        Gtk().webkit_web_view_call_async_javascript_function(
            view_, "if (window.__lumarisReceive) window.__lumarisReceive(text);", -1, Gtk().g_variant_builder_end(&builder),
            nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    void navigateToIndex() override
    {
        if (view_ != nullptr)
        {
            Gtk().webkit_web_view_load_uri(view_, options_.indexUrl.c_str());
        }
    }

    void minimize() override { Gtk().gtk_window_iconify(GTK_WINDOW(window_)); }

    void toggleMaximize() override
    {
        if (maximized())
        {
            Gtk().gtk_window_unmaximize(GTK_WINDOW(window_));
        }
        else
        {
            Gtk().gtk_window_maximize(GTK_WINDOW(window_));
        }
    }

    bool maximized() const override { return window_ != nullptr && Gtk().gtk_window_is_maximized(GTK_WINDOW(window_)); }
    // GTK 3 has no call that tells whether a window is minimized, so this uses the state kept by
    // onWindowState. It changes when the window manager reports it, not at once after minimize.
    bool minimized() const override { return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; }
    bool visible() const override { return window_ != nullptr && Gtk().gtk_widget_get_visible(window_); }
    void hide() override { Gtk().gtk_widget_hide(window_); }

    // Covers both ways the window can be away: minimized and hidden. Only with activate is it also
    // presented, so that it can come back without asking for the focus.
    void restore(bool activate) override
    {
        if (minimized())
        {
            Gtk().gtk_window_deiconify(GTK_WINDOW(window_));
        }
        Gtk().gtk_widget_show(window_);
        if (activate)
        {
            Gtk().gtk_window_present(GTK_WINDOW(window_));
        }
    }

    // Hands the move to the window manager, which then follows the pointer until the button is
    // released. It needs the pointer's position on the screen, which is asked from the device
    // because the page's click does not come with one; 1 is the left button.
    void beginDrag() override
    {
        GdkDisplay* display = Gtk().gtk_widget_get_display(window_);
        GdkSeat* seat = Gtk().gdk_display_get_default_seat(display);
        GdkDevice* pointer = Gtk().gdk_seat_get_pointer(seat);
        int x = 0;
        int y = 0;
        Gtk().gdk_device_get_position(pointer, nullptr, &x, &y);
        Gtk().gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
    }

    // Takes the place of the title bar's menu. Restore is enabled only while maximized, Move and
    // Maximize only while not. Close does not destroy anything: it raises closeRequested, as
    // onDelete does, and leaves the decision to the program. The lambdas capture nothing, so they
    // convert to the plain MenuAction pointer.
    void showWindowMenu(bool atPointer) override
    {
        GtkWidget* menu = Gtk().gtk_menu_new();
        const bool zoomed = maximized();
        addMenuItem(menu, "Restore", zoomed, [](GtkPageWindow& self) { self.toggleMaximize(); });
        addMenuItem(menu, "Move", !zoomed, [](GtkPageWindow& self) { self.beginDrag(); });
        addMenuItem(menu, "Minimize", true, [](GtkPageWindow& self) { self.minimize(); });
        addMenuItem(menu, "Maximize", !zoomed, [](GtkPageWindow& self) { self.toggleMaximize(); });
        Gtk().gtk_menu_shell_append(GTK_MENU_SHELL(menu), Gtk().gtk_separator_menu_item_new());
        addMenuItem(menu, "Close", true, [](GtkPageWindow& self) {
            if (self.events_.closeRequested)
            {
                self.events_.closeRequested();
            }
        });
        Gtk().gtk_widget_show_all(menu);
        if (atPointer)
        {
            Gtk().gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
        }
        else
        {
            // A rectangle of one pixel, 32 below the window's top left corner; the menu's own top
            // left corner is put there.
            const GdkRectangle anchor{0, 32, 1, 1};
            Gtk().gtk_menu_popup_at_rect(GTK_MENU(menu), Gtk().gtk_widget_get_window(window_), &anchor, GDK_GRAVITY_NORTH_WEST,
                                   GDK_GRAVITY_NORTH_WEST, nullptr);
        }
    }

    Rect normalFrame() const override { return normal_; }

    std::string monitorName() const override
    {
        GdkWindow* gdkWindow = window_ != nullptr ? Gtk().gtk_widget_get_window(window_) : nullptr;
        if (gdkWindow == nullptr)
        {
            return {};
        }
        GdkMonitor* monitor = Gtk().gdk_display_get_monitor_at_window(Gtk().gdk_window_get_display(gdkWindow), gdkWindow);
        const char* model = monitor != nullptr ? Gtk().gdk_monitor_get_model(monitor) : nullptr;
        return model != nullptr ? model : "";
    }

    // May be called again, also from the destructor, since every handle is reset once released.
    // The sleep subscription and the move timer go first, as both would call back with this
    // object. gtk_widget_destroy then runs onDestroy before it returns, which sets window_ to
    // null; that is why the pointer is copied. The destroyed event can therefore arrive while the
    // destructor is running.
    void destroy() override
    {
        if (systemBus_ != nullptr)
        {
            Gtk().g_dbus_connection_signal_unsubscribe(systemBus_, sleepSubscription_);
            Gtk().g_object_unref(systemBus_);
            systemBus_ = nullptr;
        }
        if (moveTimer_ != 0)
        {
            Gtk().g_source_remove(moveTimer_);
            moveTimer_ = 0;
        }
        if (window_ != nullptr)
        {
            GtkWidget* window = window_;
            Gtk().gtk_widget_destroy(window);
        }
        if (content_ != nullptr)
        {
            Gtk().g_object_unref(content_);
            content_ = nullptr;
        }
    }

    // The picture arrives later, so the callback moves to the heap and onSnapshot becomes its
    // owner. With no view left, done is called at once; an empty string always means there is no
    // picture.
    void snapshotPng(std::function<void(std::string png)> done) override
    {
        if (view_ == nullptr)
        {
            done({});
            return;
        }
        auto* callback = new std::function<void(std::string)>(std::move(done));
        Gtk().webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                     &GtkPageWindow::onSnapshot, callback);
    }

    int clientWidth() const override { return view_ != nullptr ? Gtk().gtk_widget_get_allocated_width(GTK_WIDGET(view_)) : 0; }
    int clientHeight() const override
    {
        return view_ != nullptr ? Gtk().gtk_widget_get_allocated_height(GTK_WIDGET(view_)) : 0;
    }

    void focusPage() override
    {
        if (view_ != nullptr)
        {
            Gtk().gtk_widget_grab_focus(GTK_WIDGET(view_));
        }
    }

    // Gives null once the window is gone. The caller owns the field, and since that holds its own
    // reference to the entry, it may be released after the window.
    std::unique_ptr<TextField> createTextField(const TextFieldOptions& options, TextFieldEvents events) override
    {
        if (overlay_ == nullptr || window_ == nullptr)
        {
            return nullptr;
        }
        return std::make_unique<GtkTextField>(GTK_OVERLAY(overlay_), options, std::move(events));
    }

private:
    using MenuAction = void (*)(GtkPageWindow&);

    static void onViewAllocated(GtkWidget*, GdkRectangle* area, gpointer data)
    {
        auto* self = static_cast<GtkPageWindow*>(data);
        // GTK allocates the view again on layout passes that leave its size alone, so only a real
        // change is reported.
        if (area->width == self->allocatedWidth_ && area->height == self->allocatedHeight_)
        {
            return;
        }
        self->allocatedWidth_ = area->width;
        self->allocatedHeight_ = area->height;
        if (self->events_.resized)
        {
            self->events_.resized(area->width, area->height);
        }
    }
    struct MenuBinding
    {
        GtkPageWindow* self;
        MenuAction action;
    };

    void addMenuItem(GtkWidget* menu, const char* text, bool enabled, MenuAction action)
    {
        GtkWidget* item = Gtk().gtk_menu_item_new_with_label(text);
        Gtk().gtk_widget_set_sensitive(item, enabled);
        auto* binding = new MenuBinding{this, action};
        // The binding belongs to the signal connection: GLib runs the last lambda when the
        // connection's closure goes, which is with the menu item. The unary plus turns each lambda
        // into the function pointer that GLib's C interface takes.
        Gtk().g_signal_connect_data(
            item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                auto* bound = static_cast<MenuBinding*>(data);
                bound->action(*bound->self);
            }),
            binding, +[](gpointer data, GClosure*) { delete static_cast<MenuBinding*>(data); }, GConnectFlags{});
        Gtk().gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }

    // Wraps each request so that it gets exactly one end: the handler's answer, a 404 when no
    // handler is set, or the failure from the wrapper's destructor when the handler lets go of it
    // unanswered.
    static void onScheme(WebKitURISchemeRequest* request, gpointer data)
    {
        auto* self = static_cast<GtkPageWindow*>(data);
        auto answer = std::make_shared<GtkResourceRequest>(request);
        if (self->events_.resource)
        {
            self->events_.resource(answer);
        }
        else
        {
            answer->respond(404, "Error", {}, {});
        }
    }

    static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
    {
        JSCValue* value = Gtk().webkit_javascript_result_get_js_value(result);
        auto* self = static_cast<GtkPageWindow*>(data);
        // The forwarder already checked the frame; the top frame must still show the index.
        const char* shown = self->view_ != nullptr ? Gtk().webkit_web_view_get_uri(self->view_) : nullptr;
        // The whole address must be equal, so the index with a query or fragment added is refused
        // too. Values other than strings are dropped, as the forwarder sends only JSON text.
        if (shown == nullptr || self->options_.indexUrl != shown || !Gtk().jsc_value_is_string(value))
        {
            return;
        }
        // Messages may carry a two-factor code. The copies this layer makes are wiped: the
        // engine's copy handed out here, and the text when no handler takes it (a handler that
        // takes it wipes it after use). The engine's own copies are out of reach: the string
        // inside the JavaScript value stays in the engine's heap until its collector reuses it,
        // and so do the page's and the forwarder's strings in the web process.
        char* text = Gtk().jsc_value_to_string(value);
        std::string json(text);
        explicit_bzero(text, std::strlen(text));
        Gtk().g_free(text);
        if (self->events_.message)
        {
            self->events_.message(std::move(json));
        }
        explicit_bzero(json.data(), json.size());
    }

    // TRUE tells WebKit that the decision was made here, FALSE leaves it to the default, as for
    // the response checks sorted out first. A request for a new window is refused even when it
    // asks for the index, because the accepting branch takes only navigation actions. Each refusal
    // is reported with its address, which is empty when WebKit gives none.
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data)
    {
        auto* self = static_cast<GtkPageWindow*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        {
            return FALSE;
        }
        WebKitNavigationAction* action =
            Gtk().webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = Gtk().webkit_navigation_action_get_request(action);
        const char* uri = Gtk().webkit_uri_request_get_uri(request);
        const std::string target = uri != nullptr ? uri : "";
        // The engine does not say which frame navigates: every address but the index is
        // refused, inline frames (about:srcdoc, about:blank) too, as the page has none.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && target == self->options_.indexUrl)
        {
            Gtk().webkit_policy_decision_use(decision);
            return TRUE;
        }
        Gtk().webkit_policy_decision_ignore(decision);
        if (self->events_.refusedNavigation)
        {
            self->events_.refusedNavigation(target);
        }
        return TRUE;
    }

    static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data)
    {
        // TRUE suppresses the engine's context menu; it is let through only with developer tools
        // on.
        return static_cast<GtkPageWindow*>(data)->options_.developerTools ? FALSE : TRUE;
    }

    static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
    {
        auto* self = static_cast<GtkPageWindow*>(data);
        const char* uri = Gtk().webkit_web_view_get_uri(view);
        // Raised at the start of every load of the index, reloads included, so the program hears
        // of a fresh page before that page's script can send a message.
        if (event == WEBKIT_LOAD_STARTED && uri != nullptr && self->options_.indexUrl == uri && self->events_.indexLoading)
        {
            self->events_.indexLoading();
        }
    }

    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data)
    {
        auto* self = static_cast<GtkPageWindow*>(data);
        if (self->events_.closeRequested)
        {
            self->events_.closeRequested();
        }
        return TRUE; // the program decides whether the window goes
    }

    // Runs inside gtk_widget_destroy, whoever called it. The pointers become null before the event
    // is raised, so a handler that calls back finds no window, and a nested destroy does not
    // destroy it twice.
    static void onDestroy(GtkWidget*, gpointer data)
    {
        auto* self = static_cast<GtkPageWindow*>(data);
        self->window_ = nullptr;
        self->view_ = nullptr;
        self->overlay_ = nullptr;
        if (self->events_.destroyed)
        {
            self->events_.destroyed();
        }
    }

    static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data)
    {
        auto* self = static_cast<GtkPageWindow*>(data);
        // Stored before the event is raised, so a handler that asks minimized gets the new state.
        // The mask then keeps other changes, such as focus or minimizing, from being reported as a
        // change of maximizing.
        self->state_ = event->new_window_state;
        if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0 && self->events_.maximizedChanged)
        {
            self->events_.maximizedChanged((event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
        }
        return FALSE;
    }

    static void onActiveChanged(GObject* window, GParamSpec*, gpointer data)
    {
        auto* self = static_cast<GtkPageWindow*>(data);
        // The property changes when the window gains activity as well as when it loses it; only
        // the loss is passed on.
        if (!Gtk().gtk_window_is_active(GTK_WINDOW(window)) && self->events_.deactivated)
        {
            self->events_.deactivated();
        }
    }

    static gboolean onConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer data)
    {
        auto* self = static_cast<GtkPageWindow*>(data);
        // A maximized, minimized or full-screen window keeps the frame it had before, which
        // normalFrame then reports as the one to go back to.
        if ((self->state_ & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_FULLSCREEN)) == 0)
        {
            int x = event->x;
            int y = event->y;
            // Replaces the event's position with the one gtk_window_move expects, so that a frame
            // passed back in the options puts the window in the same place.
            Gtk().gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
            self->normal_ = Rect{x, y, x + event->width, y + event->height};
        }
        // A move or resize settles: the end of the user's move is the last configure of a run.
        if (self->moveTimer_ != 0)
        {
            Gtk().g_source_remove(self->moveTimer_);
        }
        // Every configure event starts the 300 ms again. A drag that sends one every 20 ms
        // therefore raises moveEnded once, 300 ms after its last event.
        self->moveTimer_ = Gtk().g_timeout_add(300, &GtkPageWindow::onMoveSettled, self);
        return FALSE;
    }

    static gboolean onMoveSettled(gpointer data)
    {
        auto* self = static_cast<GtkPageWindow*>(data);
        // Returning G_SOURCE_REMOVE ends this timer, so its number is forgotten first. Otherwise
        // the next onConfigure or destroy would try to remove a source that no longer exists.
        self->moveTimer_ = 0;
        if (self->events_.moveEnded && self->window_ != nullptr)
        {
            self->events_.moveEnded();
        }
        return G_SOURCE_REMOVE;
    }

    static void onSleepSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant* parameters, gpointer data)
    {
        auto* self = static_cast<GtkPageWindow*>(data);
        // logind sends true before sleep and false after waking. Starting from TRUE means a signal
        // with other contents is not taken for a wake-up.
        gboolean sleeping = TRUE;
        if (Gtk().g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
        {
            Gtk().g_variant_get(parameters, "(b)", &sleeping);
        }
        if (!sleeping && self->events_.resumed)
        {
            self->events_.resumed();
        }
    }

    // Takes back the callback that snapshotPng put on the heap, so it is deleted on every path.
    // The PNG arrives in pieces, each appended to the string; when there is no surface the string
    // stays empty and done is still called. The window object is not used here.
    static void onSnapshot(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<std::function<void(std::string)>> done(static_cast<std::function<void(std::string)>*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface = Gtk().webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::string png;
        if (surface != nullptr)
        {
            Gtk().cairo_surface_write_to_png_stream(
                surface,
                [](void* closure, const unsigned char* bytes, unsigned int length) {
                    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), length);
                    return CAIRO_STATUS_SUCCESS;
                },
                &png);
            Gtk().cairo_surface_destroy(surface);
        }
        if (error != nullptr)
        {
            Gtk().g_error_free(error);
        }
        (*done)(std::move(png));
    }

    PageWindowOptions options_;
    PageWindowEvents events_;
    WebKitWebContext* context_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    GtkWidget* window_ = nullptr;
    int allocatedWidth_ = 0;
    int allocatedHeight_ = 0;
    GdkWindowState state_ = GdkWindowState{};
    // The last frame seen while the window was neither maximized, minimized nor full screen.
    Rect normal_;
    guint moveTimer_ = 0;
    GDBusConnection* systemBus_ = nullptr;
    guint sleepSubscription_ = 0;
};

// Asks the bus whether anyone owns the watcher's name, without which a tray icon would have no
// panel to appear in. The call blocks for at most 1000 ms, and no reply counts as no host.
bool StatusNotifierHostRuns(GDBusConnection* bus)
{
    GVariant* reply = Gtk().g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        Gtk().g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000,
        nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply != nullptr)
    {
        Gtk().g_variant_get(reply, "(b)", &owned);
        Gtk().g_variant_unref(reply);
    }
    return owned != FALSE;
}

// Shows one indicator whose menu is rebuilt from the program's callback. The host watch and the
// menu items hold this object's address, and both the lost and the chosen callback may destroy the
// icon while they run.
class AppIndicatorTray final : public TrayIcon
{
public:
    // bus: the session bus, taken over. The icon holds it while it lives, so that the tray
    // library and its menu server share that one connection rather than open a new one while
    // the last reference to it is still being let go.
    AppIndicatorTray(GDBusConnection* bus, const std::string& id, const std::string& tooltip, TrayEvents events)
        : events_(std::move(events)), bus_(bus)
    {
        indicator_ = Tray().app_indicator_new(id.c_str(), "applications-games", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        Tray().app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
        // Both calls below need indicator_ to exist. A panel shows an indicator only when it is
        // active and has a menu, so the menu is built before the constructor ends.
        setTooltip(tooltip);
        refreshMenu();
        // The host's watcher leaving is the panel ending (as Explorer's taskbar does on Windows):
        // the icon is gone with it.
        hostWatch_ = Gtk().g_bus_watch_name(
            G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
            +[](GDBusConnection*, const gchar*, gpointer data) {
                // GLib also calls this once at the start when nobody owns the name; CreateTrayIcon
                // has checked just before that somebody does.
                auto* self = static_cast<AppIndicatorTray*>(data);
                // The handler may let the icon go: it runs from a copy, and nothing of the icon is
                // touched after it.
                const std::function<void()> lost = self->events_.lost;
                if (lost)
                {
                    lost();
                }
            },
            this, nullptr);
    }
    ~AppIndicatorTray() override
    {
        // The watch goes first, because its callback holds this object. Turning the indicator
        // passive takes it off the panel before the reference is dropped, and the bus goes last
        // since the indicator works over that connection.
        if (hostWatch_ != 0)
        {
            Gtk().g_bus_unwatch_name(hostWatch_);
        }
        Tray().app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
        Gtk().g_object_unref(indicator_);
        Gtk().g_object_unref(bus_);
    }

    void setTooltip(const std::string& text) override { Tray().app_indicator_set_title(indicator_, text.c_str()); }

    // Reads the program's entries once and puts a new menu in place of the old one, so it must be
    // called again whenever a text or state changes. Without a menu callback the result is an
    // empty menu.
    void refreshMenu() override
    {
        GtkWidget* menu = Gtk().gtk_menu_new();
        GtkWidget* defaultItem = nullptr;
        for (const TrayMenuItem& entry : events_.menu ? events_.menu() : std::vector<TrayMenuItem>{})
        {
            // A negative command marks a separator; its other members are not looked at.
            if (entry.command < 0)
            {
                Gtk().gtk_menu_shell_append(GTK_MENU_SHELL(menu), Gtk().gtk_separator_menu_item_new());
                continue;
            }
            GtkWidget* item = Gtk().gtk_menu_item_new_with_label(entry.text.c_str());
            Gtk().gtk_widget_set_sensitive(item, entry.enabled);
            // The entries are gone when the loop ends, so the command travels with the item
            // itself, packed into a pointer, and the activate handler reads it back from there.
            Gtk().g_object_set_data(G_OBJECT(item), "lumaris-command", GINT_TO_POINTER(entry.command));
            engine::ConnectSignal(item, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer data) {
                                 auto* self = static_cast<AppIndicatorTray*>(data);
                                 // A choice may let the icon go: it runs from a copy.
                                 const std::function<void(int)> handler = self->events_.chosen;
                                 if (handler)
                                 {
                                     handler(GPOINTER_TO_INT(Gtk().g_object_get_data(G_OBJECT(chosen), "lumaris-command")));
                                 }
                             }),
                             this);
            Gtk().gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
            // If more than one entry is marked as default, the last one is used; with none, the
            // target stays null.
            if (entry.isDefault)
            {
                defaultItem = item;
            }
        }
        Gtk().gtk_widget_show_all(menu);
        Tray().app_indicator_set_menu(indicator_, GTK_MENU(menu));
        // Activating the icon itself (its secondary activation, a middle click) chooses the
        // default item.
        Tray().app_indicator_set_secondary_activate_target(indicator_, defaultItem);
    }

private:
    TrayEvents events_;
    AppIndicator* indicator_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    guint hostWatch_ = 0;
};

// Receives one number per connection: four bytes, least significant first, as TellRunningInstance
// sends them. path_ is filled only after the socket was bound, so the destructor removes only a
// socket file that this object made.
class SocketStartListener final : public StartListener
{
public:
    explicit SocketStartListener(std::function<void(std::int32_t)> started) : started_(std::move(started)) {}
    ~SocketStartListener() override
    {
        if (service_ != nullptr)
        {
            Gtk().g_socket_service_stop(service_);
            Gtk().g_socket_listener_close(G_SOCKET_LISTENER(service_));
            Gtk().g_object_unref(service_);
        }
        if (!path_.empty())
        {
            unlink(path_.c_str());
        }
    }

    bool listen(const std::filesystem::path& path)
    {
        // Whoever holds the program's single-instance lock owns the name: a socket left by an
        // earlier run goes, anything else at the name stays and nothing is served.
        struct stat info{};
        // lstat looks at the name itself, so a symbolic link does not count as a socket even when
        // it points to one. If nothing is there, the name is free and the check is skipped.
        if (lstat(path.c_str(), &info) == 0)
        {
            if (!S_ISSOCK(info.st_mode) || info.st_uid != getuid() || unlink(path.c_str()) != 0)
            {
                return false;
            }
        }
        service_ = Gtk().g_socket_service_new();
        GSocketAddress* address = Gtk().g_unix_socket_address_new(path.c_str());
        // The mask leaves the socket file without group and other permissions from the moment it
        // is created. It holds for the whole process, so the previous one is put back at once.
        const mode_t previous = umask(0077);
        const gboolean added = Gtk().g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address,
                                                             G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                                             nullptr, nullptr);
        umask(previous);
        Gtk().g_object_unref(address);
        // The service is left for the destructor to release, and path_ is still empty, so no file
        // is unlinked after a failed bind.
        if (!added)
        {
            return false;
        }
        path_ = path;
        engine::ConnectSignal(service_, "incoming", G_CALLBACK(&SocketStartListener::onIncoming), this);
        Gtk().g_socket_service_start(service_);
        return true;
    }

private:
    // The state of one read. onIncoming allocates it and onRead deletes it; in between GIO writes
    // into value, so it must not move.
    struct Reading
    {
        SocketStartListener* self;
        GSocketConnection* connection;
        unsigned char value[4];
    };

    static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data)
    {
        // The system reports who is at the other end of a Unix socket. Only a process of the same
        // user is heard; missing credentials count as another user.
        GCredentials* credentials = Gtk().g_socket_get_credentials(Gtk().g_socket_connection_get_socket(connection), nullptr);
        const bool sameUser =
            credentials != nullptr && Gtk().g_credentials_get_unix_user(credentials, nullptr) == getuid();
        if (credentials != nullptr)
        {
            Gtk().g_object_unref(credentials);
        }
        if (!sameUser)
        {
            return TRUE; // dropped: the connection closes
        }
        // The extra reference keeps the connection open after this handler returns, until the four
        // bytes have arrived. onRead drops it.
        auto* reading = new Reading{static_cast<SocketStartListener*>(data),
                                    G_SOCKET_CONNECTION((Gtk().g_object_ref)(connection)), {}};
        Gtk().g_input_stream_read_all_async(Gtk().g_io_stream_get_input_stream(G_IO_STREAM(connection)), reading->value,
                                      sizeof reading->value, G_PRIORITY_DEFAULT, nullptr,
                                      &SocketStartListener::onRead, reading);
        return TRUE;
    }

    static void onRead(GObject* stream, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
        gsize count = 0;
        const gboolean ok = Gtk().g_input_stream_read_all_finish(G_INPUT_STREAM(stream), result, &count, nullptr);
        Gtk().g_io_stream_close(G_IO_STREAM(reading->connection), nullptr, nullptr);
        Gtk().g_object_unref(reading->connection);
        // A peer that closes early is no error for GIO: the read succeeds with a smaller count.
        // Fewer than four bytes are therefore dropped here.
        if (ok && count == sizeof reading->value && reading->self->started_)
        {
            // The bytes FE FF FF FF give 0xFFFFFFFE, which converts to -2. The top byte is widened
            // to unsigned first, because it would otherwise be shifted as an int and reach its
            // sign bit.
            const std::uint32_t bits = reading->value[0] | (reading->value[1] << 8) | (reading->value[2] << 16) |
                                       (static_cast<std::uint32_t>(reading->value[3]) << 24);
            reading->self->started_(static_cast<std::int32_t>(bits));
        }
    }

    std::function<void(std::int32_t)> started_;
    GSocketService* service_ = nullptr;
    std::filesystem::path path_;
};

} // namespace

// Gives null when the engine is missing, the path is empty or the name cannot be taken. The
// service works through the main loop, so started is called from there and not before the loop
// runs. The listener must be kept: releasing it closes and removes the socket.
std::unique_ptr<StartListener> ListenForLaterStarts(const std::filesystem::path& socket,
                                                    std::function<void(std::int32_t value)> started)
{
    if (!engine::Load())
    {
        return nullptr;
    }
    auto listener = std::make_unique<SocketStartListener>(std::move(started));
    if (socket.empty() || !listener->listen(socket))
    {
        return nullptr;
    }
    return listener;
}

bool TellRunningInstance(const std::filesystem::path& socket, std::int32_t value)
{
    if (!engine::Load())
    {
        return false;
    }
    if (socket.empty())
    {
        return false;
    }
    GSocketClient* client = Gtk().g_socket_client_new();
    // Limits each wait on the socket to 5 seconds, so a running instance that hangs cannot hold up
    // this start for good.
    Gtk().g_socket_client_set_timeout(client, 5);
    GSocketAddress* address = Gtk().g_unix_socket_address_new(socket.c_str());
    GSocketConnection* connection = Gtk().g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
    Gtk().g_object_unref(address);
    Gtk().g_object_unref(client);
    if (connection == nullptr)
    {
        return false;
    }
    // Shifting the unsigned form gives the byte order that onRead puts together again: -2 is sent
    // as FE FF FF FF on any machine.
    const auto bits = static_cast<std::uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                    static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    gsize written = 0;
    const gboolean ok = Gtk().g_output_stream_write_all(Gtk().g_io_stream_get_output_stream(G_IO_STREAM(connection)), bytes,
                                                  sizeof bytes, &written, nullptr, nullptr);
    Gtk().g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    Gtk().g_object_unref(connection);
    // True means that all four bytes were handed to the socket, not that the other instance has
    // acted on them.
    return ok && written == sizeof bytes;
}

bool CapsLockOn()
{
    if (!engine::Load())
    {
        return false;
    }
    GdkDisplay* display = Gtk().gdk_display_get_default();
    return display != nullptr && Gtk().gdk_keymap_get_caps_lock_state(Gtk().gdk_keymap_get_for_display(display)) != FALSE;
}

namespace
{

// The focused text field of the active page window, if any.
GtkWidget* FocusedEntry()
{
    GList* windows = Gtk().gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = windows; item != nullptr && found == nullptr; item = item->next)
    {
        GtkWidget* focus = Gtk().gtk_window_get_focus(GTK_WINDOW(item->data));
        // A window remembers its focus widget even while another window is active.
        // gtk_widget_has_focus adds that the window has the keyboard now, and the type check
        // leaves out the web view.
        if (focus != nullptr && engine::IsInstanceOf(focus, Gtk().gtk_entry_get_type()) && Gtk().gtk_widget_has_focus(focus))
        {
            found = focus;
        }
    }
    Gtk().g_list_free(windows);
    return found;
}

} // namespace

bool TypeIntoFocusedFieldForTesting(const std::string& text)
{
    if (!engine::Load())
    {
        return false;
    }
    GtkWidget* entry = FocusedEntry();
    // A read-only field gives true without a change, as real typing would have no effect there
    // either; false means that no field has the focus.
    if (entry == nullptr || !Gtk().gtk_editable_get_editable(GTK_EDITABLE(entry)))
    {
        return entry != nullptr;
    }
    gint position = Gtk().gtk_editable_get_position(GTK_EDITABLE(entry));
    // The length is in bytes, while the position counts characters and is moved past the
    // insertion: "é" is 2 bytes but moves it by 1. A selection is not replaced, unlike with real
    // typing.
    Gtk().gtk_editable_insert_text(GTK_EDITABLE(entry), text.c_str(), static_cast<gint>(text.size()), &position);
    Gtk().gtk_editable_set_position(GTK_EDITABLE(entry), position);
    return true;
}

bool PressKeyInFocusedFieldForTesting(TextFieldKey key, bool shift)
{
    if (!engine::Load())
    {
        return false;
    }
    GtkWidget* entry = FocusedEntry();
    if (entry == nullptr)
    {
        return false;
    }
    GdkEvent* event = Gtk().gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free releases the event's window, so the event needs a reference of its own.
    event->key.window = GDK_WINDOW((Gtk().g_object_ref)(Gtk().gtk_widget_get_window(entry)));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = key == TextFieldKey::Enter ? GDK_KEY_Return : (shift ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab);
    event->key.state = shift ? GDK_SHIFT_MASK : 0;
    // The field's repeat check goes by this code, so the two keys need different ones, and press
    // and release must carry the same.
    event->key.hardware_keycode = key == TextFieldKey::Enter ? 36 : 23;
    Gtk().gdk_event_set_device(event, Gtk().gdk_seat_get_keyboard(Gtk().gdk_display_get_default_seat(Gtk().gtk_widget_get_display(entry))));
    // Straight to the field's handlers, as the toolkit hands a key of the focused window.
    gboolean handled = FALSE;
    (Gtk().g_object_ref)(entry);
    // The press may make the program drop the field, so the reference taken just before keeps the
    // entry valid for the second signal.
    Gtk().g_signal_emit_by_name(entry, "key-press-event", event, &handled);
    // The same event is sent again as a release. Without it the code would stay in pressed_, and
    // the next call for this key would be seen as a repeat.
    event->type = GDK_KEY_RELEASE;
    Gtk().g_signal_emit_by_name(entry, "key-release-event", event, &handled);
    Gtk().g_object_unref(entry);
    Gtk().gdk_event_free(event);
    return true;
}

std::vector<TextFieldProbe> TextFieldsForTesting()
{
    if (!engine::Load())
    {
        return {};
    }
    std::vector<TextFieldProbe> probes;
    GList* windows = Gtk().gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next)
    {
        // A page window's single child is its overlay; other top-level windows, such as dialogs,
        // hold something else and are passed over.
        GtkWidget* child = Gtk().gtk_bin_get_child(GTK_BIN(item->data));
        if (child == nullptr || !engine::IsInstanceOf(child, Gtk().gtk_overlay_get_type()))
        {
            continue;
        }
        // The list is a fresh copy that must be freed, while the widgets stay GTK's. The web view
        // may be among them, so only entries are taken.
        GList* children = Gtk().gtk_container_get_children(GTK_CONTAINER(child));
        for (GList* entry = children; entry != nullptr; entry = entry->next)
        {
            GtkWidget* widget = GTK_WIDGET(entry->data);
            if (!engine::IsInstanceOf(widget, Gtk().gtk_entry_get_type()))
            {
                continue;
            }
            TextFieldProbe probe;
            int x = -1;
            int y = -1;
            // Before GTK allocated a newly shown field there is no place to translate: the
            // probe says so rather than report the untouched origin as a frame.
            probe.placed = Gtk().gtk_widget_get_mapped(widget) != FALSE &&
                           Gtk().gtk_widget_translate_coordinates(widget, child, 0, 0, &x, &y) != FALSE;
            // Positions count from the overlay, as in place: a field of 200 by 24 at (40, 60)
            // gives 40, 60, 240, 84. When placed is false, x and y may still be -1 and the frame
            // means nothing.
            probe.frame = Rect{x, y, x + Gtk().gtk_widget_get_allocated_width(widget), y + Gtk().gtk_widget_get_allocated_height(widget)};
            probe.visible = Gtk().gtk_widget_get_visible(widget) != FALSE;
            probe.focused = Gtk().gtk_widget_has_focus(widget) != FALSE;
            probe.readOnly = Gtk().gtk_editable_get_editable(GTK_EDITABLE(widget)) == FALSE;
            probe.masked = Gtk().gtk_entry_get_visibility(GTK_ENTRY(widget)) == FALSE;
            probe.selected = Gtk().gtk_editable_get_selection_bounds(GTK_EDITABLE(widget), nullptr, nullptr) != FALSE;
            probe.text = Gtk().gtk_entry_get_text(GTK_ENTRY(widget));
            probes.push_back(std::move(probe));
        }
        Gtk().g_list_free(children);
    }
    Gtk().g_list_free(windows);
    return probes;
}

// Has to succeed before a window is made. gtk_init_check returns FALSE when there is no display,
// where gtk_init would end the process.
bool Initialize()
{
    return engine::Load() && Gtk().gtk_init_check(nullptr, nullptr) != FALSE;
}

int RunLoop()
{
    if (!engine::Load())
    {
        return 1;
    }
    gExitCode = 0;
    Gtk().gtk_main();
    return gExitCode;
}

void Quit(int code)
{
    if (!engine::Load())
    {
        return;
    }
    gExitCode = code;
    // gtk_main_quit is an error when no main loop is running, so outside of one only the code is
    // stored.
    if (Gtk().gtk_main_level() > 0)
    {
        Gtk().gtk_main_quit();
    }
}

// GLib allows sources to be added from any thread; the work then runs on the thread that runs
// RunLoop. The priority is the default one instead of the lower idle one, so posted work does not
// wait behind redraws. Without the engine the work is dropped.
void PostToWindowThread(std::function<void()> work)
{
    if (!engine::Load())
    {
        return;
    }
    Gtk().g_idle_add_full(G_PRIORITY_DEFAULT, &RunPosted, new std::function<void()>(std::move(work)), &DeletePosted);
}

// The number returned is for CancelTimer, and 0 means no timer was started. The work runs once, at
// the earliest after the given time, on the window thread.
TimerId RunAfter(std::uint32_t milliseconds, std::function<void()> work)
{
    if (!engine::Load())
    {
        return 0;
    }
    return Gtk().g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, &RunPosted,
                                    new std::function<void()>(std::move(work)), &DeletePosted);
}

void CancelTimer(TimerId timer)
{
    if (timer == 0 || !engine::Load())
    {
        return;
    }
    // A fired one-shot timer's source is gone: looked up first, so that is no error.
    if (GSource* source = Gtk().g_main_context_find_source_by_id(nullptr, timer))
    {
        // Destroying the source runs DeletePosted, so the work is freed without having run.
        Gtk().g_source_destroy(source);
    }
}

namespace
{

// The text this process offers on the clipboard while it owns it.
struct ClipboardSecret
{
    std::string text;
    // explicit_bzero is not optimised away, as a plain memset just before the memory is freed
    // could be.
    ~ClipboardSecret() { explicit_bzero(text.data(), text.size()); }
};

// These numbers stand in the target table and come back as kind, which tells
// AnswerClipboardRequest what was asked for.
constexpr guint kClipboardText = 0;
constexpr guint kClipboardHint = 1;

// Runs each time a program asks for the contents, so the text has to stay in memory for as long as
// this process owns the clipboard.
void AnswerClipboardRequest(GtkClipboard*, GtkSelectionData* selection, guint kind, gpointer data)
{
    const auto* secret = static_cast<const ClipboardSecret*>(data);
    if (kind == kClipboardHint)
    {
        // Clipboard managers that know this hint, KDE's among them, leave the text out of their
        // history. The size leaves out the terminator, so 6 bytes are sent; the 8 says that the
        // data comes in units of 8 bits.
        static const char kHint[] = "secret";
        Gtk().gtk_selection_data_set(selection, Gtk().gdk_atom_intern("x-kde-passwordManagerHint", FALSE), 8,
                                     reinterpret_cast<const guchar*>(kHint), sizeof kHint - 1);
        return;
    }
    Gtk().gtk_selection_data_set_text(selection, secret->text.data(), static_cast<gint>(secret->text.size()));
}

void ForgetClipboardSecret(GtkClipboard*, gpointer data)
{
    delete static_cast<ClipboardSecret*>(data);
}

// Null without the engine or a display, which callers must check. CLIPBOARD is the selection for
// copy and paste, not the one pasted with the middle button.
GtkClipboard* DesktopClipboard()
{
    if (!engine::Load() || Gtk().gdk_display_get_default() == nullptr)
    {
        return nullptr;
    }
    return Gtk().gtk_clipboard_get(Gtk().gdk_atom_intern("CLIPBOARD", FALSE));
}

} // namespace

// Copies the text into a block that wipes itself; the caller's own text stays the caller's to
// wipe. The contents are not stored with the desktop, so they do not outlast this process.
bool SetSecretClipboardText(std::string_view text)
{
    GtkClipboard* clipboard = DesktopClipboard();
    if (clipboard == nullptr)
    {
        return false;
    }
    auto secret = std::make_unique<ClipboardSecret>();
    secret->text = std::string(text);
    static const GtkTargetEntry kTargets[] = {
        {const_cast<gchar*>("UTF8_STRING"), 0, kClipboardText},
        {const_cast<gchar*>("text/plain;charset=utf-8"), 0, kClipboardText},
        {const_cast<gchar*>("TEXT"), 0, kClipboardText},
        {const_cast<gchar*>("STRING"), 0, kClipboardText},
        {const_cast<gchar*>("x-kde-passwordManagerHint"), 0, kClipboardHint},
    };
    // Once set, the clipboard owns the secret and hands it to ForgetClipboardSecret when
    // another owner takes over; a refused one is ours to wipe.
    if (Gtk().gtk_clipboard_set_with_data(clipboard, kTargets, G_N_ELEMENTS(kTargets), &AnswerClipboardRequest,
                                          &ForgetClipboardSecret, secret.get()) == FALSE)
    {
        // The unique_ptr still owns the secret on this path, so leaving the function wipes and
        // frees it.
        return false;
    }
    secret.release();
    return true;
}

std::optional<std::string> ClipboardBytesForTesting(const std::string& format)
{
    GtkClipboard* clipboard = DesktopClipboard();
    if (clipboard == nullptr)
    {
        return std::nullopt;
    }
    // Waits for the owner by running the main loop, so other events can be handled before it
    // returns.
    GtkSelectionData* data =
        Gtk().gtk_clipboard_wait_for_contents(clipboard, Gtk().gdk_atom_intern(format.c_str(), FALSE));
    if (data == nullptr)
    {
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    // A negative length means that the owner could not deliver this format; zero is a valid, empty
    // answer.
    if (const gint length = Gtk().gtk_selection_data_get_length(data); length >= 0)
    {
        const guchar* raw = Gtk().gtk_selection_data_get_data(data);
        bytes = std::string(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(length));
    }
    Gtk().gtk_selection_data_free(data);
    return bytes;
}

void OpenInBrowser(const std::string& url)
{
    if (!engine::Load())
    {
        return;
    }
    Gtk().g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr);
}

void OpenFolder(const std::filesystem::path& folder)
{
    if (!engine::Load())
    {
        return;
    }
    GFile* file = Gtk().g_file_new_for_path(folder.c_str());
    char* uri = Gtk().g_file_get_uri(file);
    Gtk().g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
    Gtk().g_free(uri);
    Gtk().g_object_unref(file);
}

std::vector<Monitor> Monitors()
{
    if (!engine::Load())
    {
        return {};
    }
    std::vector<Monitor> monitors;
    GdkDisplay* display = Gtk().gdk_display_get_default();
    if (display == nullptr)
    {
        return monitors;
    }
    const int count = Gtk().gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i)
    {
        GdkMonitor* monitor = Gtk().gdk_display_get_monitor(display, i);
        Monitor entry;
        const char* model = Gtk().gdk_monitor_get_model(monitor);
        // A monitor without a model name is numbered from one, so the first is "monitor1".
        entry.name = model != nullptr ? model : "monitor" + std::to_string(i + 1);
        GdkRectangle work{};
        GdkRectangle bounds{};
        Gtk().gdk_monitor_get_workarea(monitor, &work);
        Gtk().gdk_monitor_get_geometry(monitor, &bounds);
        entry.workArea = Rect{work.x, work.y, work.x + work.width, work.y + work.height};
        entry.bounds = Rect{bounds.x, bounds.y, bounds.x + bounds.width, bounds.y + bounds.height};
        // GTK 3 scales in whole steps, so a factor of 2 gives 192. PrimaryDisplayModes divides by
        // 96 to get the factor back.
        entry.dpi = 96 * Gtk().gdk_monitor_get_scale_factor(monitor);
        // Where the display names no primary monitor, as is usual on Wayland, the first one stands
        // in, so that callers looking for a primary still find one.
        entry.primary = Gtk().gdk_monitor_is_primary(monitor) || (i == 0 && Gtk().gdk_display_get_primary_monitor(display) == nullptr);
        monitors.push_back(std::move(entry));
    }
    return monitors;
}

std::unique_ptr<PageWindow> CreatePageWindow(const PageWindowOptions& options, PageWindowEvents events)
{
    if (!engine::Load())
    {
        return nullptr;
    }
    // Construction only stores the options and events; create does the work, and needs the object
    // at its final address because that is handed to the callbacks.
    auto window = std::make_unique<GtkPageWindow>(options, std::move(events));
    if (!window->create())
    {
        return nullptr;
    }
    return window;
}

// Gives null when the tray library, the session bus or a tray host is missing, so the program has
// to work without an icon. The bus reference is released here when no host runs; otherwise it
// passes to the icon, which drops it at its end.
std::unique_ptr<TrayIcon> CreateTrayIcon(const std::string& id, const std::string& tooltip, TrayEvents events)
{
    if (!engine::LoadTray())
    {
        return nullptr;
    }
    GDBusConnection* bus = Gtk().g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr)
    {
        return nullptr;
    }
    if (!StatusNotifierHostRuns(bus))
    {
        Gtk().g_object_unref(bus);
        return nullptr;
    }
    return std::make_unique<AppIndicatorTray>(bus, id, tooltip, std::move(events));
}

} // namespace platform::webview
