(function () {
  var w = window;
  w._tolvy = w._tolvy || {};
  if (w.tolvy && w.tolvy.Events) return;
  var listeners = Object.create(null);
  if (!w._tolvy.dispatchTolvyEvent) {
    w._tolvy.dispatchTolvyEvent = function (event) {
      if (!event || !event.name) return;
      var list = listeners[event.name];
      if (!list) return;
      list = list.slice();
      for (var i = 0; i < list.length; i++) {
        try {
          list[i](event);
        } catch (e) {}
      }
    };
  }
  w.tolvy = w.tolvy || {};
  w.tolvy.Events = {
    On: function (name, callback) {
      (listeners[name] = listeners[name] || []).push(callback);
      return function () {
        var list = listeners[name];
        if (!list) return;
        var at = list.indexOf(callback);
        if (at >= 0) list.splice(at, 1);
      };
    },
    Emit: function (event) {
      var name = typeof event === "string" ? event : event && event.name;
      if (!name || typeof w._tolvy.invoke !== "function") return;
      w._tolvy.invoke("tolvy:event:emit:" + name);
    }
  };
  (function ready() {
    if (typeof w._tolvy.invoke === "function") {
      w._tolvy.invoke("tolvy:runtime:ready");
    } else {
      setTimeout(ready, 30);
    }
  })();
})();
