/* A desktop panel's tray host as far as a tray icon sees it: the StatusNotifierWatcher name on
 * the session bus, taking every item's registration. It appends what happens to the file named
 * by its one argument: "ready" once it owns the name, "item <sender> <item>" per registration.
 * It runs until it is ended; the name goes with it. */
#include <gio/gio.h>
#include <stdio.h>

/* GDBus checks incoming calls against this description, so the handlers below see only the
   methods, argument types and properties declared here. */
static const gchar kWatcherInterface[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

/* Points into argv and is set before the main loop starts, so the callbacks can rely on it. */
static const char* reportPath;
static GDBusNodeInfo* watcherNode;

/* Opens, appends and closes for each line, so a process polling the file sees a line as soon as it
   is reported. If the file cannot be opened, the line is dropped. */
static void Report(const char* line)
{
    FILE* file = fopen(reportPath, "a");
    if (file != NULL)
    {
        fprintf(file, "%s\n", line);
        fclose(file);
    }
}

static void OnMethodCall(GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface,
                         const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    (void)data;
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0)
    {
        const gchar* item = NULL;
        /* The & borrows the string from parameters: it must not be freed and is valid only while
           the invocation lives, hence its use before the reply below. */
        g_variant_get(parameters, "(&s)", &item);
        gchar* line = g_strdup_printf("item %s %s", sender, item);
        Report(line);
        g_free(line);
        g_dbus_connection_emit_signal(connection, NULL, path, interface, "StatusNotifierItemRegistered",
                                      g_variant_new("(s)", item), NULL);
    }
    /* Each call needs exactly one reply, or the caller waits until its timeout. NULL stands for an
       empty result, and the reply also gives up the invocation. A host registration gets nothing
       but this reply. */
    g_dbus_method_invocation_return_value(invocation, NULL);
}

static GVariant* OnGetProperty(GDBusConnection* connection, const gchar* sender, const gchar* path,
                               const gchar* interface, const gchar* property, GError** error, gpointer data)
{
    (void)connection;
    (void)sender;
    (void)path;
    (void)interface;
    (void)error;
    (void)data;
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
    {
        /* Claims a host whether or not one has registered, since a tray item may otherwise decide
           that there is nowhere to show itself. */
        return g_variant_new_boolean(TRUE);
    }
    if (g_strcmp0(property, "ProtocolVersion") == 0)
    {
        return g_variant_new_int32(0);
    }
    /* The remaining property is the item list. Registrations are reported but not stored, so it is
       always empty. */
    return g_variant_new_strv(NULL, 0);
}

static const GDBusInterfaceVTable watcherTable = {.method_call = OnMethodCall, .get_property = OnGetProperty};

/* GDBus calls this before it requests the name, so the object is already in place when clients see
   the name appear. */
static void OnBus(GDBusConnection* connection, const gchar* name, gpointer data)
{
    (void)name;
    (void)data;
    g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", watcherNode->interfaces[0], &watcherTable,
                                      NULL, NULL, NULL);
}

static void OnNameAcquired(GDBusConnection* connection, const gchar* name, gpointer data)
{
    (void)connection;
    (void)name;
    (void)data;
    Report("ready");
}

/* Also called when the bus cannot be reached or the name belongs to someone else; data is the loop
   that main waits on. */
static void OnNameLost(GDBusConnection* connection, const gchar* name, gpointer data)
{
    (void)connection;
    (void)name;
    g_main_loop_quit((GMainLoop*)data);
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        return 2;
    }
    reportPath = argv[1];
    watcherNode = g_dbus_node_info_new_for_xml(kWatcherInterface, NULL);
    if (watcherNode == NULL)
    {
        return 1;
    }
    /* Must exist before the name is requested, as it is handed to the callbacks as their data. */
    GMainLoop* loop = g_main_loop_new(NULL, FALSE);
    /* Without flags a present owner is not replaced; OnNameLost then ends the program. */
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, OnBus,
                   OnNameAcquired, OnNameLost, loop, NULL);
    g_main_loop_run(loop);
    Report("name lost");
    /* The loop ends only through a lost name, so getting here is a failure. */
    return 1;
}
