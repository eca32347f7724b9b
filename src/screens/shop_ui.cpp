/*
 * Builds the shop screen as a tree of nodes: colour tabs and swatches on the left, a large rider
 * preview in the middle and the accessories on the right. Small helpers make the repeated pieces,
 * and BuildShop joins them under one canvas that it leaves hidden. Control passes to ShopManager:
 * a tab's tap reaches it through a weak reference, and BuildShop hands it the two entry builders
 * and the preview parts. The hub should therefore carry its ShopManager before BuildShop is
 * called, because it is looked up once. Without one the screen is still built, but its tabs do
 * nothing.
 */
#include "screens/shop_ui.h"

#include <cmath>
#include <string_view>

#include "game/ui_kit.h"
#include "platform/engine.h"
#include "platform/render/graphics.h"
#include "platform/ui/button.h"
#include "platform/ui/grid_layout.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_widget.h"
#include "screens/dynamic_grid.h"
#include "screens/level_canvases.h"
#include "screens/level_ui.h"
#include "wardrobe/rider_preview.h"
#include "wardrobe/shop_manager.h"

namespace tolvane {

namespace {

using namespace ui;
using tv::Vec2;
namespace pal = ui::palette;

constexpr tv::Color kCover{0.14f, 0.18f, 0.32f, 1};
constexpr tv::Color kCard{0.93f, 0.94f, 0.98f, 1};
constexpr tv::Color kSky{0.80f, 0.90f, 0.99f, 1};
constexpr tv::Color kShade{0.13f, 0.14f, 0.22f, 0.55f};
constexpr tv::Color kTab{242 / 255.0f, 242 / 255.0f, 242 / 255.0f, 1};
// The same grey as kTab, with an alpha of 150 out of 255, about 0.59, for the tabs that are not
// chosen.
constexpr tv::Color kTabAside{242 / 255.0f, 242 / 255.0f, 242 / 255.0f, 150 / 255.0f};

constexpr Vec2 kPanelSize{540, 880};
constexpr Vec2 kMiddleSize{600, 880};
constexpr float kPanelY = -20;
// The side panels sit 30 further out than this, with their centres at -640 and 640. A 540 wide
// panel then spans 370 to 910 on the right, which leaves 70 between it and the middle panel's edge
// at 300.
constexpr float kSideX = 610;

// The invisible touch area over an entry, last so that it takes the presses.
tv::Button& TouchArea(tv::Node& entry, tv::ImageWidget& face) {
  tv::Node& touch = Fill(entry, "TouchDetect");
  // This image is there to be hit, not seen: alpha 0 hides it while its rectangle still takes the
  // press.
  AddImage(touch, "", {1, 1, 1, 0}, true);
  auto& button = touch.add<tv::Button>();
  // The button reacts through the visible face, since a change of tint on the clear image would
  // not show. The link is weak, so the button does not own the face.
  button.target_graphic = tv::Weak<tv::Graphic>(&face);
  return button;
}

tv::Node& Icon(tv::Node& parent, std::string name, const Place& place, std::string sprite,
               tv::Color color = pal::kWhite) {
  tv::Node& n = Box(parent, std::move(name), place);
  AddImage(n, std::move(sprite), color).preserve_aspect = true;
  return n;
}

// A mark in an entry's corner: a disc with an icon.
tv::Node& CornerBadge(tv::Node& parent, std::string name, Vec2 at, float side, tv::Color disc,
                      std::string icon, tv::Color icon_color = pal::kWhite) {
  tv::Node& badge = Box(parent, std::move(name), {kTopRight, at, {side, side}});
  AddImage(badge, "Circle", disc);
  // The icon takes 62% of the disc's side, so a 46 wide badge gets an icon of about 28.5 and keeps
  // a rim of colour round it.
  Icon(badge, "Icon", {kCenter, {0, 0}, {side * 0.62f, side * 0.62f}}, std::move(icon), icon_color);
  return badge;
}

// A panel with a coloured title pill over its top edge.
tv::Node& TitledPanel(tv::Node& parent, std::string name, const Place& place, std::string title,
                      tv::Color color) {
  tv::Node& panel = Panel(parent, std::move(name), place);
  // The pill and its text follow the panel's width: a 540 wide panel gets a 420 wide pill with 380
  // for the title, which leaves 20 at either end for the round corners.
  tv::Node& header = Box(panel, "Header", {kTop, {0, 30}, {place.size.x - 120, 110}});
  AddImage(header, "Pill", color);
  Label(header, "Title", {kCenter, {0, 3}, {place.size.x - 160, 90}}, std::move(title), 46, pal::kWhite);
  return panel;
}

// The width comes from kPanelSize and not from the panel passed in, so the caption suits the side
// panels; the wider middle one would get the same 480.
void Caption(tv::Node& panel, std::string text) {
  tv::Node& n =
      Label(panel, "Caption", {kBottom, {0, 48}, {kPanelSize.x - 60, 60}}, std::move(text), 27, pal::kMuted);
  if (auto* t = n.get<tv::TextWidget>()) t->bold = false;
}

// A grid that fills its list; sized to the view by the list itself.
tv::Node& GridList(tv::Node& menu, const char* list_name, float cols, float rows, int space, bool scrolls) {
  // The outer node is the window and "Content" inside it holds the entries; the content is what
  // the caller gets back.
  tv::Node& list = Fill(menu, list_name);
  tv::Node& content = Fill(list, "Content");
  // With the pivot on the top edge, a content that grows taller extends downwards and its first
  // row stays in place.
  content.get<tv::RectTransform>()->set_pivot({0.5f, 1});
  auto& grid = content.add<tv::GridLayout>();
  grid.constraint = tv::GridLayout::Constraint::FixedColumnCount;
  // The column count is cut to a whole number here, while DynamicGrid gets cols and rows as
  // floats, because the accessories ask for 4.5 rows.
  grid.constraint_count = static_cast<int>(cols);
  grid.alignment = {0.5f, 1};
  auto& sizing = content.add<DynamicGrid>();
  sizing.cols = cols;
  sizing.rows = rows;
  sizing.spacecol = space;
  sizing.spacerow = space;
  sizing.ChangeSize = scrolls;
  if (scrolls) {
    // The list's own rectangle takes the drags that start between entries.
    AddImage(list, "", {1, 1, 1, 0}, true);
    auto& scroll = list.add<tv::ScrollView>();
    scroll.content = tv::Weak<tv::Node>(content);
    // The list moves up and down only; Elastic lets a drag pass the end and then springs back.
    scroll.horizontal = false;
    scroll.movement = tv::ScrollView::Movement::Elastic;
  }
  return content;
}

void BuildTabs(tv::Node& left, tv::Weak<ShopManager> shop) {
  // The tabs are made in a first pass, all at the strip's centre, and a second pass spreads them
  // out once their widths can be added up.
  tv::Node& strip = Box(left, "ColorSections", {kTop, {0, -112}, {500, 96}});
  AddImage(strip, "Pill", pal::kPurple);
  struct Tab {
    const char* name;
    const char* label;
    const char* section;
    float x;
  };
  // The number in each row is the tab's width, not its position. The third string is the key
  // handed to ChangeSection, so it must stay one that the shop knows.
  for (const Tab& t : {Tab{"CharacterColors", "RIDER", "character", 124},
                       Tab{"AccessoryColors", "ACCESSORIES", "accessory", 200},
                       Tab{"ScooterColors", "SCOOTER", "scooter", 146}}) {
    tv::Node& tab = Box(strip, t.name, {kCenter, {0, 0}, {t.x, 72}});
    // The rider tab starts in the full colour and the other two dimmed, so the strip opens with
    // "character" marked as the chosen section.
    auto& face = AddImage(tab, "Pill", std::string_view(t.section) == "character" ? kTab : kTabAside);
    tv::Node& label = Label(tab, "Label", {kCenter, {0, 1}, {t.x - 8, 60}}, t.label, 22);
    if (auto* text = label.get<tv::TextWidget>()) text->wrap = false;
    // The handler outlives t, which refers to an element of a temporary list, so it keeps its own
    // copy of the key. It also asks the weak reference again at each tap, and a tap after the shop
    // is gone does nothing.
    std::string section = t.section;
    TouchArea(tab, face).on_click.connect([shop, section] {
      if (ShopManager* s = shop.get()) s->ChangeSection(section);
    });
  }
  // Side by side in the strip, with even gaps.
  float width = 0;
  for (const auto& tab : strip.children()) width += tab->get<tv::RectTransform>()->size_delta().x;
  const float gap = 8;
  // The row is centred on 0. The widths 124, 200 and 146 add up to 470, and two gaps of 8 make
  // 486, so x starts at -243 and the tab centres land at -181, -11 and 170. That fits the 500 wide
  // strip with 7 to spare at each end. Every child of the strip counts as a tab here, so nothing
  // else should be added to it before this point.
  float x = -(width + gap * static_cast<float>(strip.child_count() - 1)) * 0.5f;
  for (const auto& tab : strip.children()) {
    auto* r = tab->get<tv::RectTransform>();
    r->set_anchored_position({x + r->size_delta().x * 0.5f, 0});
    x += r->size_delta().x + gap;
  }
}

}  // namespace

tv::Node& BuildShopColorEntry(tv::Node& content, std::string name) {
  tv::Node& entry = Box(content, std::move(name), {kCenter, {0, 0}, {120, 120}});
  // A 96 wide swatch in a 120 wide entry leaves 12 on each side, which is the room the selection
  // ring needs.
  constexpr float kSwatch = 96;
  tv::Node& swatch = Box(entry, "Swatch", {kCenter, {0, 0}, {kSwatch, kSwatch}});
  auto& face = AddImage(swatch, "Circle");
  tv::Node& locked = Box(entry, "Locked", {kCenter, {0, 0}, {kSwatch, kSwatch}});
  AddImage(locked, "Circle", kShade);
  Icon(locked, "Icon", {kCenter, {0, 2}, {44, 44}}, "IconLock");
  locked.set_active(false);
  // A white ring round the swatch and a check on it.
  tv::Node& selected = Box(entry, "Selected", {kCenter, {0, 0}, {kSwatch, kSwatch}});
  // 48 dots at steps of 7.5 degrees close the full circle. They sit at radius 48 + 7 = 55, about
  // 7.2 apart, so dots 10 wide overlap into an unbroken ring whose outer edge, at 60, just reaches
  // the entry's edge.
  for (int i = 0; i < 48; ++i) {
    const float a = static_cast<float>(i) * 7.5f * tv::kDegToRad;
    const Vec2 at{std::cos(a) * (kSwatch * 0.5f + 7), std::sin(a) * (kSwatch * 0.5f + 7)};
    AddImage(Box(selected, "Ring", {kCenter, at, {10, 10}}), "Circle", pal::kInk);
  }
  tv::Node& check = Box(selected, "Check", {kCenter, {0, 0}, {54, 54}});
  AddImage(check, "Circle", {0.13f, 0.14f, 0.22f, 0.35f});
  Icon(check, "Icon", {kCenter, {0, 0}, {36, 36}}, "IconCheck");
  selected.set_active(false);
  // No tap handler is connected here; that is left to the user of the template. The touch area
  // comes last so that it also covers the locked and selected marks.
  TouchArea(entry, face);
  return entry;
}

tv::Node& BuildShopAccessoryEntry(tv::Node& content, std::string name) {
  tv::Node& entry = Box(content, std::move(name), {kCenter, {0, 0}, {150, 150}});
  auto& card = AddImage(entry, "Panel", kCard);
  // The picture fits its cell, whatever the cell's size.
  tv::Node& picture = Fill(entry, "Picture", {20, 20}, {-20, -20});
  AddImage(picture, "").preserve_aspect = true;
  // Locked: what could be won stays in sight, dimmed, with a lock in the corner.
  tv::Node& locked = Fill(entry, "Locked");
  // The tint of kShade at a lower alpha, 0.42 instead of 0.55, so that the picture under it can
  // still be made out.
  AddImage(locked, "Panel", {kShade.r, kShade.g, kShade.b, 0.42f});
  CornerBadge(locked, "Badge", {-30, -30}, 46, {0.13f, 0.14f, 0.22f, 0.9f}, "IconLock");
  locked.set_active(false);
  tv::Node& uncollected = Fill(entry, "Uncollected");
  CornerBadge(uncollected, "Badge", {-30, -30}, 46, pal::kOrange, "IconAd");
  uncollected.set_active(false);
  tv::Node& selected = Fill(entry, "Selected");
  AddImage(selected, "Panel", {pal::kGreen.r, pal::kGreen.g, pal::kGreen.b, 0.28f});
  // The three badges share one place and size, so when several states are shown at once the later
  // sibling covers the earlier: Selected over Uncollected over Locked.
  CornerBadge(selected, "Check", {-30, -30}, 46, pal::kGreen, "IconCheck");
  selected.set_active(false);
  TouchArea(entry, card);
  return entry;
}

tv::Node& BuildShop(tv::Node& hub) {
  tv::Engine& engine = hub.engine();
  ShopManager* shop = hub.get<ShopManager>();
  // The plain pointer serves only while the screen is being built; the tab handlers live longer
  // and get this weak one.
  tv::Weak<ShopManager> weak_shop(shop);

  tv::Node& c = Screen(hub, "ShopCanvas", 40);
  // Solid: the shop is a room of its own, not a layer over the level.
  AddImage(Fill(c, "Backdrop"), "", kCover, true);

  // Left: the colours of the section chosen.
  tv::Node& left =
      TitledPanel(c, "LeftSide", {kCenter, {-kSideX - 30, kPanelY}, kPanelSize}, "COLORS", pal::kPurple);
  BuildTabs(left, weak_shop);
  // The top inset of 172, against 96 on the accessories' side, makes room for the tab strip, and
  // the 100 at the bottom is kept for the caption.
  tv::Node& colours = Fill(left, "ColorsMenu", {30, 100}, {-30, -172});
  // Four columns by five rows give 20 cells, one for each of the 20 entries in Colors::ColorsInfo,
  // so this list does not scroll.
  GridList(colours, "ColorsList", 4, 5, 8, false);
  Caption(left, "Win more in levels and daily gifts");

  // Middle: the rider as the level will show it, large.
  tv::Node& middle =
      TitledPanel(c, "Middle", {kCenter, {0, kPanelY}, kMiddleSize}, "YOUR RIDER", pal::kGreen);
  tv::Node& sky = Fill(middle, "Sky", {18, 18}, {-18, -52});
  AddImage(sky, "Panel", kSky);
  const Vec2 mask_size{kMiddleSize.x - 50, kMiddleSize.y - 100};
  tv::Node& mask = Box(middle, "Mask", {kCenter, {0, -17}, mask_size});
  // The mask clips the rider and whatever it wears to 550 x 780, so a tall hat cannot spill over
  // the panel's title.
  mask.add<tv::RectMask>();
  RiderPreview preview = BuildRiderPreview(mask, mask_size, engine.module<tv::Graphics>(),
                                           {.accessories = true, .handle_under_frame = true});
  // Added after the rider, so that what is worn is drawn over it.
  tv::Node& worn = Fill(mask, "Accessories");
  if (shop) {
    shop->ColorEntryTemplate = BuildShopColorEntry;
    shop->AccessoryEntryTemplate = BuildShopAccessoryEntry;
    shop->BodyPreviewParts = preview.Body;
    // The frame is left out, so what the shop does to these parts does not reach it. The parts are
    // appended to the list, so a second BuildShop on the same shop would add another set to the
    // first.
    for (tv::ImageWidget* part : preview.Scooter)
      if (part != preview.Frame) shop->ScooterPreviewParts.push_back(part);
    shop->AccessoriesPreview = &worn;
    shop->AccessoryPreviewPlaces = preview.Accessories;
  }

  // Right: the accessories, worn by a tap.
  tv::Node& right =
      TitledPanel(c, "RightSide", {kCenter, {kSideX + 30, kPanelY}, kPanelSize}, "ACCESSORIES", pal::kBlue);
  tv::Node& accessories = Fill(right, "AccessoriesMenu", {30, 100}, {-30, -96});
  // The 17 accessories in three columns need six rows, more than the 4.5 asked for here, so this
  // list scrolls.
  GridList(accessories, "AccessoriesList", 3, 4.5f, 16, true);
  Caption(right, "Open reward chests to win more");

  // Tucked into the corner, clear of the accessories' title.
  MakeButton(c, "Close", {kTopRight, {-46, -46}, {84, 84}},
             {"RoundButton", pal::kRed, "IconClose", "", "", 40}, OnLevelUIClick(hub, &LevelUI::CloseShop));
  ui::AddOpenAnimator(c, "OpenShop");
  c.set_active(false);
  return c;
}

}  // namespace tolvane
