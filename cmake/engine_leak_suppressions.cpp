// Linked into the engine tests when they are built with the address sanitizer. At exit the leak checker
// reports what the page engine's own libraries keep for the life of the process: fontconfig's font
// configuration, which GTK and Pango load once and never free, and JavaScriptCore's allocations, which its
// collector never returns before the process ends. Those libraries are built without frame pointers, so
// their reports stop at the library's own frame; code of ours is built with them and shows its own frames.
// What GLib's allocator hands out is reported the same way, its stack ending at g_malloc: GLib keeps and
// replaces blocks of its own for the life of the process (its table of quarks, which a file chooser's many
// quarks make it grow, leaves the old block to readers that may still hold it), and GTK's file chooser
// keeps strings of its completion. A leak of ours made with GLib's allocator is hidden with them; one made
// with new or malloc still shows its own frames.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:g_malloc\n";
}
