// Menus: parsing and printing the role table's accelerators against splitting the same texts at "+" into
// lower-cased pieces (goal: ratio at most 5); and a menu of 10,000 items (100 submenus of mixed kinds, a
// quarter with accelerators) built, realised by Update while the application runs, and rebuilt, on a bare
// platform menu that rebuilds on the main thread with one object per item, each against filing 10,000
// plain records in a hash map under a mutex (goals: building at most 3, each realisation at most 5).
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/baseline.hpp"
#include "bench/greet_app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/application/windows/accelerator.hpp"
#include "tolvy/base/ascii.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::bench {
namespace {

// The accelerators of the role table.
const std::vector<std::string> kRoleAccelerators = {
    "CmdOrCtrl+h",        "CmdOrCtrl+OptionOrAlt+h", "CmdOrCtrl+z",       "CmdOrCtrl+Shift+z",
    "CmdOrCtrl+x",        "CmdOrCtrl+c",             "CmdOrCtrl+v",       "CmdOrCtrl+OptionOrAlt+Shift+v",
    "CmdOrCtrl+a",        "backspace",               "CmdOrCtrl+q",       "CmdOrCtrl+w",
    "CmdOrCtrl+r",        "CmdOrCtrl+Shift+r",       "Alt+Command+I",     "CmdOrCtrl+0",
    "CmdOrCtrl+plus",     "CmdOrCtrl+-",             "Ctrl+Command+F",    "CmdOrCtrl+M",
    "CmdOrCtrl+n",        "CmdOrCtrl+o",             "CmdOrCtrl+s",       "CmdOrCtrl+Shift+s",
    "CmdOrCtrl+OptionOrAlt+Shift+.", "CmdOrCtrl+OptionOrAlt+Shift+,", "CmdOrCtrl+r", "CmdOrCtrl+p",
    "CmdOrCtrl+Shift+p",  "CmdOrCtrl+f",             "CmdOrCtrl+Shift+f", "CmdOrCtrl+g",
    "CmdOrCtrl+Shift+g",  "CmdOrCtrl+?",
};

void AcceleratorParseAndPrint(benchmark::State& state) {
  const int perRound = static_cast<int>(kRoleAccelerators.size()) * 32;
  size_t sink = 0;
  auto subject = [&](int n) {
    size_t i = 0;
    return TimeOps(n, [&] {
      const std::string& text = kRoleAccelerators[i++ % kRoleAccelerators.size()];
      base::Result<application::accelerator> parsed = application::parseAccelerator(text);
      sink += parsed->String().size();
    });
  };
  auto split = [&](int n) {
    size_t i = 0;
    return TimeOps(n, [&] {
      const std::string& text = kRoleAccelerators[i++ % kRoleAccelerators.size()];
      std::vector<std::string> pieces;
      size_t start = 0;
      for (size_t plus = text.find('+'); plus != std::string::npos; plus = text.find('+', start)) {
        pieces.push_back(base::ToLowerASCII(std::string_view(text).substr(start, plus - start)));
        start = plus + 1;
      }
      pieces.push_back(base::ToLowerASCII(std::string_view(text).substr(start)));
      sink += pieces.size();
    });
  };
  RunAgainstBaselines(state, perRound, subject, {{"split", split}});
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(AcceleratorParseAndPrint)->UseManualTime()->Iterations(2000)->Unit(benchmark::kNanosecond);

constexpr int kSubmenus = 100;
constexpr int kItemsPerSubmenu = 100;
constexpr int kItems = kSubmenus * kItemsPerSubmenu;

// A platform item that is only an object.
class bareItem final : public application::menuItemImpl {
 public:
  void destroy() override {}
  void setAccelerator(const std::optional<application::accelerator>&) override {}
  void setBitmap(const std::vector<uint8_t>&) override {}
  void setChecked(bool) override {}
  void setDisabled(bool) override {}
  void setHidden(bool) override {}
  void setLabel(const std::string&) override {}
  void setTooltip(const std::string&) override {}
};

// Rebuilds on the main thread, one new object per item.
class bareMenu final : public application::menuImpl {
 public:
  explicit bareMenu(application::Menu& menu) : menu_(menu) {}
  void update() override {
    application::InvokeSync([this] { build(menu_); });
  }

 private:
  static void build(const application::Menu& menu) {
    for (const auto& item : menu.items()) {
      item->setImpl(std::make_shared<bareItem>());
      if (auto submenu = item->GetSubmenu()) build(*submenu);
    }
  }
  application::Menu& menu_;
};

std::shared_ptr<application::Menu> buildMenu() {
  auto menu = application::NewMenu();
  for (int s = 0; s < kSubmenus; ++s) {
    auto sub = menu->AddSubmenu("Menu " + std::to_string(s));
    for (int i = 0; i < kItemsPerSubmenu; ++i) {
      const std::string label = "Item " + std::to_string(i);
      application::MenuItem::Ptr item;
      switch (i % 4) {
        case 0:
          item = sub->Add(label);
          break;
        case 1:
          item = sub->AddCheckbox(label, i % 8 == 1);
          break;
        case 2:
          item = sub->AddRadio(label, i % 8 == 2);
          break;
        default:
          sub->AddSeparator();
          break;
      }
      if (item && i % 4 == 0) item->SetAccelerator("CmdOrCtrl+Shift+" + std::to_string(i % 10));
    }
  }
  return menu;
}

struct plainRecord {
  uint64_t id;
  std::string label;
  int kind;
};

// kItems plain records filed in a hash map under a mutex.
double fileRecords() {
  std::mutex mu;
  std::unordered_map<uint64_t, plainRecord> records;
  static uint64_t next = 0;
  return TimeOps(1, [&] {
    for (int i = 0; i < kItems; ++i) {
      plainRecord r{++next, "Item " + std::to_string(i % kItemsPerSubmenu), i % 4};
      std::lock_guard lock(mu);
      records.emplace(r.id, std::move(r));
    }
  });
}

// Runs the rounds on a worker while the main thread runs the loop, as the application does.
template <typename Body>
void onWorkerWithMainLoop(Body body) {
  application::App* app = GreetApp();  // running, so Update realises
  app->Menu.setPlatformMenuFactory([](application::Menu& m) { return std::make_shared<bareMenu>(m); });
  std::thread worker([&] {
    body();
    toolkit::StopMain();
  });
  toolkit::RunMain();
  worker.join();
}

void MenuBuild10k(benchmark::State& state) {
  onWorkerWithMainLoop([&] {
    std::vector<std::shared_ptr<application::Menu>> built;
    auto subject = [&](int n) {
      double seconds = 0;
      for (int k = 0; k < n; ++k) {
        seconds += TimeOps(1, [&] { built.push_back(buildMenu()); });
        built.back()->Destroy();  // untimed: leaves the registry as it was
      }
      built.clear();
      return seconds;
    };
    auto records = [](int n) {
      double seconds = 0;
      for (int k = 0; k < n; ++k) seconds += fileRecords();
      return seconds;
    };
    RunAgainstBaselines(state, 1, subject, {{"records", records}});
  });
}
BENCHMARK(MenuBuild10k)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void MenuRealise10k(benchmark::State& state) {
  const bool rebuild = state.range(0) == 1;
  onWorkerWithMainLoop([&] {
    auto subject = [&](int n) {
      double seconds = 0;
      for (int k = 0; k < n; ++k) {
        auto menu = buildMenu();
        if (rebuild) menu->Update();
        seconds += TimeOps(1, [&] { menu->Update(); });
        menu->Destroy();
      }
      return seconds;
    };
    auto records = [](int n) {
      double seconds = 0;
      for (int k = 0; k < n; ++k) seconds += fileRecords();
      return seconds;
    };
    RunAgainstBaselines(state, 1, subject, {{"records", records}});
  });
}
// 0: the first Update, which makes the platform menu; 1: a later Update, which rebuilds it.
BENCHMARK(MenuRealise10k)->Arg(0)->Arg(1)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvy::bench
