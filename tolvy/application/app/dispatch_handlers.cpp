// Handlers of the dispatch-queue records whose features are not built yet. Nothing produces their records
// until those features exist, so each one only lets the record go.
#include "tolvy/application/app/app.hpp"

namespace tolvy::application {

void App::handleDragAndDropMessage(std::shared_ptr<dragAndDropMessage>) {}

}  // namespace tolvy::application
