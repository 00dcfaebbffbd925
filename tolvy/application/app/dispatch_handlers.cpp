// Handlers of the dispatch-queue records whose features are not built yet. Nothing produces their records
// until those features exist, so each one only lets the record go.
#include "tolvy/application/app/app.hpp"

namespace tolvy::application {

void App::handleWindowKeyEvent(std::shared_ptr<windowKeyEvent>) {}
void App::handleDragAndDropMessage(std::shared_ptr<dragAndDropMessage>) {}
void App::handleMenuItemClicked(uint32_t) {}

}  // namespace tolvy::application
