// Names of the update events, for pages that follow an update (the updater's own window among them).

export const Events = Object.freeze({
  CheckStarted: "tolvy:updater:check-started",
  UpdateAvailable: "tolvy:updater:update-available",
  NoUpdate: "tolvy:updater:no-update",
  DownloadStarted: "tolvy:updater:download-started",
  DownloadProgress: "tolvy:updater:download-progress",
  DownloadComplete: "tolvy:updater:download-complete",
  Verifying: "tolvy:updater:verifying",
  Installing: "tolvy:updater:installing",
  UpdateReady: "tolvy:updater:update-ready",
  Error: "tolvy:updater:error",
  Meta: "tolvy:updater:meta",
  User: Object.freeze({
    Install: "tolvy:updater:user:install",
    Restart: "tolvy:updater:user:restart",
    Skip: "tolvy:updater:user:skip",
    Remind: "tolvy:updater:user:remind",
    Cancel: "tolvy:updater:user:cancel",
  }),
  Window: Object.freeze({
    Ready: "tolvy:updater:window:ready",
  }),
});
