// Files dragged from other programs onto a web view of the GTK face. Where the model's window has a view
// that takes dragged files at the point a drag enters (an overlay over the page), the drag is the model's:
// its steps go to the window's drag session and the engine sees none of it. Any other drag (one of the
// page's own, one without files, one over a window whose views take none) stays the engine's, which runs
// the page's DOM drag and drop. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace tolvy::toolkit {

class GtkWebView;

// Lets view's widget hand drags of files to the model as above. Call once, when the widget is made.
void TakeFileDrags(GtkWebView& view);

// The local files a text/uri-list names, in its order: file URIs decoded to paths; comments, other schemes
// and URIs that name no local file are left out.
std::vector<std::string> FilesOfURIList(std::string_view list);

}  // namespace tolvy::toolkit
