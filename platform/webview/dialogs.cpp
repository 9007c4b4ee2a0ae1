/*
 * Runs GTK's folder, save and error dialogs and reports the page engine's version, calling GTK
 * through the table filled at run time. The table is usable only once the engine is loaded, so
 * every public function checks that first and gives an empty or failed result otherwise. A dialog
 * is placed over the first visible window, blocks in gtk_dialog_run, is read, and only then
 * destroyed.
 */
#include "platform/webview/dialogs.h"

#include "platform/webview/engine_library.h"

namespace platform::webview
{
namespace
{

// The launcher window a dialog belongs to: the first visible top-level window.
GtkWindow* DialogParent()
{
    // The list is the caller's to free, but the windows in it are not. With no visible window the
    // parent stays null and the dialog has no owner.
    GList* windows = Gtk().gtk_window_list_toplevels();
    GtkWindow* parent = nullptr;
    for (GList* item = windows; item != nullptr && parent == nullptr; item = item->next)
    {
        if (Gtk().gtk_widget_get_visible(GTK_WIDGET(item->data)))
        {
            parent = GTK_WINDOW(item->data);
        }
    }
    Gtk().g_list_free(windows);
    return parent;
}

std::filesystem::path TakeFileName(GtkFileChooser* chooser)
{
    // GTK returns a newly allocated string, copied into the path before it is freed. It is null
    // when the choice has no local file name, which becomes an empty path.
    gchar* name = Gtk().gtk_file_chooser_get_filename(chooser);
    std::filesystem::path path = name != nullptr ? std::filesystem::path(name) : std::filesystem::path{};
    Gtk().g_free(name);
    return path;
}

} // namespace

std::optional<std::filesystem::path> PickFolder(const std::string& title, const std::string& acceptButton)
{
    if (!engine::Load())
    {
        return std::nullopt;
    }
    GtkWidget* dialog = Gtk().gtk_file_chooser_dialog_new(title.c_str(), DialogParent(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                    "_Cancel", GTK_RESPONSE_CANCEL, acceptButton.c_str(),
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    std::optional<std::filesystem::path> picked;
    // Closing the dialog's window gives another response than ACCEPT, so it counts as cancelling.
    if (Gtk().gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT)
    {
        std::filesystem::path path = TakeFileName(GTK_FILE_CHOOSER(dialog));
        if (!path.empty())
        {
            picked = std::move(path);
        }
    }
    Gtk().gtk_widget_destroy(dialog);
    return picked;
}

SaveFileChoice ChooseSaveFile(const std::string& title, const std::string& fileName, const std::string& typeName,
                              const std::string& pattern)
{
    if (!engine::Load())
    {
        return {};
    }
    GtkWidget* dialog = Gtk().gtk_file_chooser_dialog_new(title.c_str(), DialogParent(), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                    "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT,
                                                    nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    Gtk().gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    Gtk().gtk_file_chooser_set_current_name(chooser, fileName.c_str());
    GtkFileFilter* filter = Gtk().gtk_file_filter_new();
    Gtk().gtk_file_filter_set_name(filter, typeName.c_str());
    Gtk().gtk_file_filter_add_pattern(filter, pattern.c_str());
    // The chooser takes over the new filter's floating reference, so the filter is not released
    // here.
    Gtk().gtk_file_chooser_add_filter(chooser, filter);
    SaveFileChoice choice;
    if (Gtk().gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT)
    {
        choice.path = TakeFileName(chooser);
        // Accepting without a local path is reported as Failed, to keep it apart from the user's
        // own Cancelled.
        choice.outcome = choice.path.empty() ? SaveFileChoice::Outcome::Failed : SaveFileChoice::Outcome::Chosen;
    }
    else
    {
        choice.outcome = SaveFileChoice::Outcome::Cancelled;
    }
    Gtk().gtk_widget_destroy(dialog);
    return choice;
}

void ShowErrorBox(const std::string& title, const std::string& message)
{
    if (!engine::Load())
    {
        return;
    }
    // The message goes in as an argument of "%s", so a percent sign in it is shown as text.
    GtkWidget* dialog = Gtk().gtk_message_dialog_new(DialogParent(), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                               "%s", message.c_str());
    Gtk().gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    Gtk().gtk_dialog_run(GTK_DIALOG(dialog));
    Gtk().gtk_widget_destroy(dialog);
}

std::string PageEngineVersion()
{
    if (!engine::Load())
    {
        return {};
    }
    return std::to_string(Gtk().webkit_get_major_version()) + "." + std::to_string(Gtk().webkit_get_minor_version()) + "." +
           std::to_string(Gtk().webkit_get_micro_version());
}

} // namespace platform::webview
