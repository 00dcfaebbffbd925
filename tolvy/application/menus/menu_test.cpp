// The menu model on its own: no application, no platform menu.
#include "tolvy/application/menus/menu.hpp"

#include <gtest/gtest.h>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/menus/roles.hpp"

namespace tolvy::application {
namespace {

std::vector<std::string> labels(const Menu& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu.items()) out.push_back(item->Label());
  return out;
}

TEST(MenuTest, KindsRegistrationAndFlags) {
  auto menu = NewMenu();
  auto text = menu->Add("Open");
  menu->AddSeparator();
  auto box = menu->AddCheckbox("Wrap", true);
  auto radio = menu->AddRadio("Small", false);
  auto sub = menu->AddSubmenu("More");

  auto items = menu->items();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_TRUE(items[1]->IsSeparator());
  EXPECT_EQ(getMenuItemByID(items[1]->id()), nullptr);  // separators are not clickable
  EXPECT_EQ(getMenuItemByID(text->id()), text);
  EXPECT_TRUE(box->IsCheckbox());
  EXPECT_TRUE(box->Checked());  // the flag is the checked state
  EXPECT_TRUE(box->Enabled());
  EXPECT_TRUE(radio->IsRadio());
  EXPECT_FALSE(radio->Checked());
  // AddSubmenu answers the nested menu, labelled like its item.
  ASSERT_TRUE(items[4]->IsSubmenu());
  EXPECT_EQ(items[4]->GetSubmenu(), sub);
  EXPECT_EQ(sub->label(), "More");
  EXPECT_EQ(text->GetSubmenu(), nullptr);
  EXPECT_LT(text->id(), items[1]->id());
  EXPECT_LT(items[1]->id(), box->id());

  text->SetLabel("Open...")->SetTooltip("tip")->SetEnabled(false)->SetHidden(true)->SetChecked(true);
  EXPECT_EQ(text->Label(), "Open...");
  EXPECT_EQ(text->Tooltip(), "tip");
  EXPECT_FALSE(text->Enabled());
  EXPECT_TRUE(text->Hidden());

  // An invalid accelerator leaves the previous one.
  text->SetAccelerator("cmdorctrl+o");
  EXPECT_EQ(text->GetAccelerator(), "Cmd+O");
  text->SetAccelerator("Foo+o");
  EXPECT_EQ(text->GetAccelerator(), "Cmd+O");
  text->RemoveAccelerator();
  EXPECT_EQ(text->GetAccelerator(), "");

  EXPECT_EQ(menu->ItemAt(-1), nullptr);
  EXPECT_EQ(menu->ItemAt(5), nullptr);
  EXPECT_EQ(menu->ItemAt(0), text);
  EXPECT_EQ(menu->AddRole(Role::NoRole), menu);
  EXPECT_EQ(menu->items().size(), 5u);
}

TEST(MenuTest, FindsArePreOrderAndRemovalWalksSubmenusBeforeTheTarget) {
  auto menu = NewMenu();
  auto outer = NewSubMenuItem("Same");
  auto inner = outer->GetSubmenu()->Add("Same");
  menu->appendItem(outer);
  auto after = menu->Add("Same");
  EXPECT_EQ(menu->FindByLabel("Same"), outer);
  EXPECT_EQ(menu->FindByLabel("None"), nullptr);
  inner->SetRole(Role::Copy);
  after->SetRole(Role::Copy);
  EXPECT_EQ(menu->FindByRole(Role::Copy), inner);

  // An item that sits in a submenu before the target is removed from there too.
  auto twice = menu->Add("Twice");
  menu->appendItem(twice);
  outer->GetSubmenu()->appendItem(twice);
  menu->RemoveMenuItem(twice);
  EXPECT_EQ(labels(*menu), (std::vector<std::string>{"Same", "Same", "Twice"}));
  EXPECT_EQ(labels(*outer->GetSubmenu()), (std::vector<std::string>{"Same"}));
  // An item not in the tree changes nothing; the removed item stays registered.
  menu->RemoveMenuItem(NewSubMenuItem("elsewhere"));
  EXPECT_EQ(menu->items().size(), 3u);
  EXPECT_EQ(getMenuItemByID(twice->id()), twice);
}

TEST(MenuTest, RadioGroupsEndAtEveryOtherKindAndSubmenusGroupOnTheirOwn) {
  auto menu = NewMenu();
  auto a = menu->AddRadio("A", true);
  auto b = menu->AddRadio("B", false);
  auto sub = menu->AddSubmenu("Sub");
  auto x = sub->AddRadio("X", false);
  auto y = sub->AddRadio("Y", false);
  auto c = menu->AddRadio("C", false);
  menu->AddSeparator();
  auto d = menu->AddRadio("D", false);
  menu->processRadioGroups();

  using group = std::vector<MenuItem::Ptr>;
  EXPECT_EQ(a->radioGroupMembers(), (group{a, b}));
  EXPECT_EQ(b->radioGroupMembers(), (group{a, b}));
  EXPECT_EQ(x->radioGroupMembers(), (group{x, y}));
  EXPECT_EQ(c->radioGroupMembers(), (group{c}));
  EXPECT_EQ(d->radioGroupMembers(), (group{d}));

  b->handleClick();
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(c->Checked());
  b->handleClick();  // a checked radio item stays checked
  EXPECT_TRUE(b->Checked());
}

TEST(MenuTest, ClonesKeepTheIDAndCopyDeeplyAppendAndPrependShareItems) {
  auto menu = NewMenu();
  menu->SetLabel("Top");
  auto box = menu->AddCheckbox("Box", true);
  box->SetAccelerator("cmd+b")->SetRole(Role::Copy);
  auto sub = menu->AddSubmenu("Sub");
  sub->Add("Inner");

  auto clone = menu->Clone();
  EXPECT_EQ(clone->label(), "Top");
  auto clonedBox = clone->ItemAt(0);
  EXPECT_NE(clonedBox, box);
  EXPECT_EQ(clonedBox->id(), box->id());
  EXPECT_TRUE(clonedBox->Checked());
  EXPECT_EQ(clonedBox->GetAccelerator(), "Cmd+B");
  EXPECT_EQ(clonedBox->role(), Role::Copy);
  EXPECT_EQ(getMenuItemByID(box->id()), box);  // the original answers for the shared ID
  EXPECT_NE(clone->ItemAt(1)->GetSubmenu(), sub);
  EXPECT_EQ(labels(*clone->ItemAt(1)->GetSubmenu()), (std::vector<std::string>{"Inner"}));
  EXPECT_EQ(clone->impl(), nullptr);

  auto other = NewMenu();
  auto first = other->Add("First");
  other->Prepend(menu);
  other->Append(nullptr);
  EXPECT_EQ(labels(*other), (std::vector<std::string>{"Box", "Sub", "First"}));
  EXPECT_EQ(other->ItemAt(0), box);
  EXPECT_EQ(menu->items().size(), 2u);  // the other menu is not changed
  menu->Append(other);
  EXPECT_EQ(menu->items().size(), 5u);

  // The clone holds the ID beside the original and takes it over when the original goes.
  box->Destroy();
  EXPECT_EQ(getMenuItemByID(box->id()), clonedBox);
  clonedBox->Destroy();
  EXPECT_EQ(getMenuItemByID(box->id()), nullptr);
}

// A menu built from a template per use (a context or tray menu) and dropped without Destroy leaves
// nothing behind: the registry does not keep clones, and an ID whose clones are all gone finds nothing.
TEST(MenuTest, ClonesNobodyHoldsAreGone) {
  auto menu = NewMenu();
  auto item = menu->Add("Item");
  auto sub = menu->AddSubmenu("Sub");
  auto inner = sub->Add("Inner");
  std::vector<std::weak_ptr<MenuItem>> dropped;
  for (int i = 0; i < 3; ++i) {
    auto clone = menu->Clone();
    dropped.push_back(clone->ItemAt(0));
    dropped.push_back(clone->ItemAt(1)->GetSubmenu()->ItemAt(0));
  }
  for (const auto& w : dropped) EXPECT_TRUE(w.expired());
  EXPECT_EQ(getMenuItemByID(item->id()), item);

  // The original gone, a held clone answers; once that is dropped too, nothing does.
  auto held = inner->Clone();
  inner->Destroy();
  EXPECT_EQ(getMenuItemByID(inner->id()), held);
  const std::weak_ptr<MenuItem> heldWatch = held;
  held.reset();
  EXPECT_TRUE(heldWatch.expired());
  EXPECT_EQ(getMenuItemByID(inner->id()), nullptr);
}

TEST(MenuTest, ClearOnlyUnregistersDestroyDropsEverything) {
  auto menu = NewMenu();
  auto kept = menu->Add("Kept");
  menu->Clear();
  EXPECT_TRUE(menu->items().empty());
  EXPECT_EQ(getMenuItemByID(kept->id()), nullptr);
  EXPECT_EQ(kept->Label(), "Kept");

  auto sub = menu->AddSubmenu("Sub");
  auto inner = sub->Add("Inner");
  inner->SetAccelerator("cmd+i")->OnClick([](const Context&) {});
  auto subItem = menu->ItemAt(0);
  menu->Destroy();
  EXPECT_TRUE(menu->items().empty());
  EXPECT_EQ(getMenuItemByID(subItem->id()), nullptr);
  EXPECT_EQ(getMenuItemByID(inner->id()), nullptr);
  EXPECT_EQ(inner->GetAccelerator(), "");
  EXPECT_EQ(inner->Label(), "Inner");
  EXPECT_EQ(subItem->GetSubmenu(), nullptr);
  EXPECT_TRUE(sub->items().empty());
}

TEST(MenuTest, ContextAccessorsAndContextData) {
  Context empty;
  EXPECT_EQ(empty.ClickedMenuItem(), nullptr);
  EXPECT_FALSE(empty.IsChecked());
  EXPECT_EQ(empty.ContextMenuData(), "");
  Context wrongType;
  wrongType.data["contextMenuData"] = 5;
  EXPECT_EQ(wrongType.ContextMenuData(), "");

  auto menu = NewMenu();
  auto sub = menu->AddSubmenu("Sub");
  auto inner = sub->Add("Inner");
  auto data = std::make_shared<ContextMenuData>(ContextMenuData{.Id = "m", .X = 1, .Y = 2, .Data = "row 7"});
  menu->setContextData(data);
  EXPECT_EQ(inner->contextMenuData(), data);
}

TEST(MenuTest, RolesBeforeTheApplicationReadAnEmptyName) {
  if (globalApplication() != nullptr) GTEST_SKIP() << "an application exists in this process";
  EXPECT_EQ(NewRole(Role::NoRole), nullptr);
  EXPECT_EQ(NewAboutMenuItem()->Label(), "About");
  EXPECT_EQ(NewHideMenuItem()->Label(), "Hide ");
  EXPECT_EQ(NewQuitMenuItem()->Label(), "Quit");
}

}  // namespace
}  // namespace tolvy::application
