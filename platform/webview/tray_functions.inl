// The tray library's functions the layer calls (see engine_library.h); no include guard.
LUMARIS_TRAY_FUNCTION(app_indicator_new)
LUMARIS_TRAY_FUNCTION(app_indicator_set_menu)
LUMARIS_TRAY_FUNCTION(app_indicator_set_secondary_activate_target)
LUMARIS_TRAY_FUNCTION(app_indicator_set_status)
LUMARIS_TRAY_FUNCTION(app_indicator_set_title)
