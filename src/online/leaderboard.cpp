/*
 * Gathers the results for a level's board and draws them as rows. GetOtherPlayers appends friends
 * from the stats server, topped up with house players, to AllPlayers; CreateLeaderboard then
 * appends the player, sorts the list and makes a node for each entry. Neither of them clears
 * AllPlayers, so the list has to be emptied before another board is gathered, and the fetch has to
 * be over before the rows are built. Rows are filled by node path, so the names given in
 * BuildLeaderboardRow and the paths used in CreateLeaderboard must change together.
 */
#include "online/leaderboard.h"

#include <algorithm>

#include "game/level_canvas_names.h"
#include "game/preference_keys.h"
#include "game/tags.h"
#include "game/ui_kit.h"
#include "hub/game_manager.h"
#include "levels/level.h"
#include "levels/levels_manager.h"
#include "levels/time_text.h"
#include "online/stats_server.h"
#include "online/vantle_players.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/render/graphics.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_widget.h"
#include "wardrobe/catalogues.h"
#include "wardrobe/player_manager.h"
#include "wardrobe/rider_preview.h"

namespace tolvane {

namespace {

constexpr float kRowHeight = 96;
constexpr float kRowSpacing = 10;
constexpr float kAvatarSide = 80;
// The drawn rider's head in the units the shop places accessories in.
constexpr float kHeadSide = 218.75f;
constexpr tv::Color kRowColor{0.94f, 0.95f, 0.98f, 1};

// A missing node or text widget is passed over silently, so another row template may leave parts
// out.
void SetText(tv::Node& row, std::string_view path, std::string text) {
  if (tv::Node* n = row.find(path))
    if (auto* t = n->get<tv::TextWidget>()) t->text = std::move(text);
}

tv::ImageWidget* ImageAt(tv::Node& row, std::string_view path) {
  tv::Node* n = row.find(path);
  return n ? n->get<tv::ImageWidget>() : nullptr;
}

// A name too long for its row is cut short with an ellipsis, so that it ends before the score
// badge (and within its own box): measured in the screen group's units.
void FitName(tv::Engine& e, tv::Node& row) {
  tv::Node* n = row.find("Name");
  auto* text = n ? n->get<tv::TextWidget>() : nullptr;
  auto* rect = n ? n->get<tv::RectTransform>() : nullptr;
  auto* graphics = e.module<tv::Graphics>();
  if (!text || !rect || !graphics || text->text.empty()) return;
  const tv::Rectangle box = rect->reference_rect();
  float right = box.max.x;
  if (tv::Node* badge = row.find("ScoreHolder"))
    if (auto* badge_rect = badge->get<tv::RectTransform>()) {
      const tv::Rectangle b = badge_rect->reference_rect();
      // A badge without a width gives no usable limit, and the name's own box then decides alone.
      // The 12 is the gap kept before the badge.
      if (b.width() > 0) right = std::min(right, b.min.x - 12);
    }
  // In a row 620 wide the name's box runs from 112 to 366 and the badge starts at 338: the limit
  // is 326 and the room 214.
  const float room = right - box.min.x;
  // Written as a negation so that NaN is turned away along with zero and negative room, where the
  // loop would cut the whole name away.
  if (!(room > 0)) return;
  const tv::TextStyle style = text->style(1, 1);
  auto fits = [&](const std::string& t) { return graphics->measure_text(t, style).x <= room; };
  if (fits(text->text)) return;
  static constexpr const char* kEllipsis = "\u2026";
  std::string cut = text->text;
  // Each turn drops one character and measures the rest with the ellipsis. If not even one
  // character fits, the ellipsis stands alone.
  while (!cut.empty()) {
    // Whole characters only: drop the last one with its continuation bytes.
    std::size_t end = cut.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
    // For "Zoé" in UTF-8 `end` starts at byte 3, a continuation byte, and steps back to 2, so both
    // bytes of the last letter go and "Zo" stays. Cutting between them would leave invalid text.
    // Trailing spaces go next, so that no gap comes before the ellipsis.
    cut.erase(end);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    if (fits(cut + kEllipsis)) break;
  }
  text->text = cut + kEllipsis;
}

}  // namespace

// Builds an empty row with two alternative avatars in the same circle: a picture under AvatarMask
// and the drawn rider under PlayerAvatarMask. CreateLeaderboard fills in the texts and chooses
// between them.
void BuildLeaderboardRow(tv::Node& row) {
  using namespace ui;
  namespace pal = ui::palette;
  row.add<tv::RectTransform>();
  AddImage(Fill(row, "Bg"), "Panel", kRowColor);

  tv::Node& holder =
      Box(row, "AvatarHolder", {{0, 0.5f}, {16 + kAvatarSide / 2, 0}, {kAvatarSide, kAvatarSide}});
  tv::Node& mask = Fill(holder, "AvatarMask");
  mask.add<tv::RectMask>();
  AddImage(mask, "Circle", pal::kMuted);
  tv::ImageWidget& avatar = AddImage(Fill(mask, "Avatar"), "");
  avatar.preserve_aspect = true;
  avatar.set_enabled(false);  // no picture until one is set

  tv::Node& drawn = Fill(holder, "PlayerAvatarMask");
  drawn.add<tv::RectMask>();
  AddImage(drawn, "Circle", pal::kWhite);
  tv::Node& rider = Box(drawn, "LocalPlayerAvatar", {{0.5f, 0.5f}, {0, 0}, {kHeadSide, kHeadSide}});
  // Head and accessories keep the shop's units and are shrunk together by this one scale: 80 * 0.8
  // / 218.75 is about 0.29, which makes the head 64 wide in the circle of 80.
  const float fit = kAvatarSide * 0.8f / kHeadSide;
  rider.set_local_scale({fit, fit});
  AddImage(Fill(rider, "Head"), "").preserve_aspect = true;
  // Shown only for the player's own row without a picture, when AvatarMask is hidden in its place.
  drawn.set_active(false);

  tv::Node& name = Label(row, "Name", {{0, 0.5f}, {16 + kAvatarSide + 16, 0}, {254, 60}, {0, 0.5f}}, "", 28,
                         pal::kInk, tv::TextStyle::Align::Left);
  if (auto* t = name.get<tv::TextWidget>()) {
    t->rich = false;  // names are the players' own text
    // FitName compares widths only, which works because the name stays on one line.
    t->wrap = false;
  }
  // The 186 is the time badge's margin of 16 and width of 160 plus a gap of 10, so these numbers
  // must change together.
  tv::Node& score = Box(row, "ScoreHolder", {{1, 0.5f}, {-186, 0}, {96, 58}, {1, 0.5f}});
  AddImage(score, "Pill", pal::kOrange);
  Label(score, "ScoreText", {{0.5f, 0.5f}, {0, 0}, {90, 52}}, "0", 30, pal::kWhite);
  tv::Node& time = Box(row, "TimeHolder", {{1, 0.5f}, {-16, 0}, {160, 58}, {1, 0.5f}});
  AddImage(time, "Pill", pal::kPurple);
  Label(time, "TimeText", {{0.5f, 0.5f}, {0, 0}, {152, 52}}, "00:00.00", 28, pal::kWhite);
}

void Leaderboard::on_create() {
  // A template set before creation is kept.
  if (!RowTemplate) RowTemplate = BuildLeaderboardRow;
}

std::string Leaderboard::GetStatsValue(std::string_view friendStats, std::string_view statsPart) {
  return stats::GetStatsValue(friendStats, statsPart);
}

// An unknown id and a friend whose picture has not arrived both give an empty name, which the row
// shows as no picture.
std::string Leaderboard::GetFriendAvatar(std::string_view id) const {
  GameManager* gm = GameManager::gm;
  if (!gm || !gm->_pm) return {};
  for (const auto& f : gm->_pm->AllFriends)
    if (f && f->ID == id) return f->Avatar;
  return {};
}

tv::Routine Leaderboard::GetOtherPlayers(int level) {
  tv::Engine& e = engine();
  // Only the latest fetch fills the board: a reply for a level already left must not land in the
  // next level's rows.
  const long fetch = ++fetches_;
  GameManager* gm = GameManager::gm;
  PlayerManager* pm = gm ? gm->_pm : nullptr;
  // Level indices start at 0 and the server's tables at 1: index 0 asks for "level_1".
  tv::FormFields fields = {{"TablePOST", "level_" + std::to_string(level + 1)}};
  if (pm)
    for (const auto& f : pm->AllFriends)
      if (f) fields.emplace_back("allFriendsPOST[]", f->ID);
  fields.emplace_back("playerIdPOST", pm ? pm->FacebookId : std::string());
  fields.emplace_back("PlayerVantleIdPOST", Get(e.prefs(), keys::VantleID));
  fields.emplace_back("unityHashPOST", stats::IntegrityField(e, stats::Endpoint::GetStats));
  auto result = stats::Post(e, stats::Endpoint::GetStats, std::move(fields));
  // `result` lives in the coroutine's frame across the wait, which keeps the raw pointer in the
  // condition valid.
  const tv::HttpResult* r = result.get();
  co_await tv::wait_until([r] { return r->done; });
  if (fetch != fetches_) {
    tv::infof("Stats server: friends' results of level {} came after a newer request; dropped", level + 1);
    co_return;
  }

  // Read when the reply is here: the player may have signed in or out meanwhile.
  const bool connected = GameManager::gm && GameManager::gm->FacebookConnected;
  std::optional<std::vector<std::string>> records;
  if (r->reply.ok)
    records = stats::SplitFriendsReply(r->reply.body, connected);
  else
    tv::infof("Stats server: friends' results of level {} not fetched ({})", level + 1, r->reply.error);
  // No list at all, from a failed request or a reply that could not be split, brings eight house
  // players. A list that is merely empty goes on and brings four.
  if (!records) {
    AddVantlePlayers(8);
    co_return;
  }
  int friends = 0;
  for (const std::string& record : *records) {
    std::optional<stats::FriendResult> f = stats::ReadFriendRecord(record);
    if (!f) continue;
    AllPlayers.push_back({f->Name, f->HighScore, f->BestTime, GetFriendAvatar(f->FbId), false});
    ++friends;
  }
  // Tops the friends up to four: one friend brings three house players, four or more bring none.
  // The amount is at least 1 here, which matters because AddVantlePlayers reads 0 as a full set.
  if (friends <= 3) AddVantlePlayers(4 - friends);
}

int Leaderboard::GetRandomVantlePlayer(int limit, const std::vector<int>& addedPlayers) {
  // This check must come before the draw: with every slot taken the loop below would never end. It
  // relies on addedPlayers holding distinct slots below the limit, as AddVantlePlayers fills it.
  if (static_cast<int>(addedPlayers.size()) >= limit) return -1;
  tv::Random& random = engine().random();
  int slot = random.range(0, limit);
  while (std::find(addedPlayers.begin(), addedPlayers.end(), slot) != addedPlayers.end())
    slot = random.range(0, limit);
  return slot;
}

void Leaderboard::AddVantlePlayers(int amount) {
  if (amount == 0) amount = VantlePlayers::kSlots;
  VantlePlayers* table = VantlePlayers::instance;
  GameManager* gm = GameManager::gm;
  // The table is built on first need; a table that is already filled is left alone.
  if (table && table->AllLevelsAllPlayers.empty()) table->Build();
  // Without a hub the index is -1, which ends in the same warning as a level outside the table.
  const int level = gm ? gm->CurrentLevel : -1;
  if (!table || level < 0 || level >= static_cast<int>(table->AllLevelsAllPlayers.size())) {
    tv::warningf("Leaderboard: no house players for level index {}", level);
    return;
  }
  const auto& players = table->AllLevelsAllPlayers[level].AllLevelPlayers;
  std::vector<int> added;
  for (int i = 0; i < amount; ++i) {
    const int slot = GetRandomVantlePlayer(static_cast<int>(players.size()), added);
    // The level has fewer house players than were asked for; each has been added once by now.
    if (slot < 0) break;
    added.push_back(slot);
    const VantlePlayer& p = players[slot];
    AllPlayers.push_back({"Vantle " + p.Name, p.HighScore, p.BestTime, p.Avatar, false});
  }
}

void Leaderboard::CreateLeaderboard() {
  tv::Engine& e = engine();
  GameManager* gm = GameManager::gm;
  PlayerManager* pm = gm ? gm->_pm : nullptr;
  ItemsParent = e.find_by_tag(tags::LeaderboardItemsParent);
  // The tag lookup sees shown nodes only; the completed screen may still be hidden at this point.
  if (!ItemsParent && gm && gm->CompletedCanvas)
    ItemsParent = gm->CompletedCanvas->find(level_canvas::PlayersListContent);

  LeaderboardPlayer me;
  me.LocalPlayer = true;
  me.Name = pm ? pm->PlayerName : std::string();
  if (me.Name.empty() || me.Name == " ") me.Name = "You";
  // With no valid current level the player still gets a row, with the score and time a new
  // LeaderboardPlayer starts with.
  if (gm && gm->_lms && gm->CurrentLevel >= 0 &&
      gm->CurrentLevel < static_cast<int>(gm->_lms->AllLevels.size())) {
    const Level& level = gm->_lms->AllLevels[gm->CurrentLevel];
    me.HighScore = level.BestScore;
    me.BestTime = level.BestTime;
  }
  tv::Graphics* graphics = e.module<tv::Graphics>();
  // The picture counts only while signed in and if graphics knows the sprite. Otherwise Avatar
  // stays empty, which later selects the drawn rider.
  if (gm && gm->FacebookConnected && pm && !pm->FacebookPicture.empty() && graphics &&
      graphics->has_sprite(pm->FacebookPicture))
    me.Avatar = pm->FacebookPicture;
  AllPlayers.push_back(me);

  // Stable: equal rows stay in the order they came (friends, house players, then the player).
  std::stable_sort(AllPlayers.begin(), AllPlayers.end(),
                   [](const LeaderboardPlayer& a, const LeaderboardPlayer& b) {
                     // The score decides and the time only breaks ties: 900 in 25 s stands above
                     // 800 in 20 s, but below 900 in 20 s.
                     if (a.HighScore != b.HighScore) return a.HighScore > b.HighScore;
                     return a.BestTime < b.BestTime;
                   });

  tv::Node* parent = ItemsParent.get();
  if (!parent) {
    tv::warning("Leaderboard: no node tagged \"LeaderboardItemsParent\" to hold the rows");
    return;
  }
  const auto& build = RowTemplate ? RowTemplate : BuildLeaderboardRow;
  for (size_t k = 0; k < AllPlayers.size(); ++k) {
    const LeaderboardPlayer& p = AllPlayers[k];
    tv::Node& row = e.instantiate(build, parent, {}, 0, "LeaderboardItem" + std::to_string(k));
    if (auto* rect = row.get<tv::RectTransform>()) {
      // Anchored to both top corners with a width delta of 0, the row takes its parent's full
      // width. Rows hang from the top edge 96 + 10 apart, so the third one (k = 2) sits at -212.
      rect->set_anchors({0, 1}, {1, 1});
      rect->set_pivot({0.5f, 1});
      rect->set_size_delta({0, kRowHeight});
      rect->set_anchored_position({0, -static_cast<float>(k) * (kRowHeight + kRowSpacing)});
    }
    SetText(row, "Name", p.Name);
    // Has to follow both the sizing of the row and the setting of the name, since it measures one
    // against the other.
    FitName(e, row);
    SetText(row, "ScoreHolder/ScoreText", std::to_string(p.HighScore));
    SetText(row, "TimeHolder/TimeText", FloatToTimeString(p.BestTime));
    if (tv::ImageWidget* avatar = ImageAt(row, "AvatarHolder/AvatarMask/Avatar")) {
      avatar->sprite = p.Avatar;
      avatar->set_enabled(!p.Avatar.empty());
    }
    if (!p.LocalPlayer) continue;

    if (tv::ImageWidget* bg = ImageAt(row, "Bg"))
      bg->color = {kLocalRowColor[0] / 255.0f, kLocalRowColor[1] / 255.0f, kLocalRowColor[2] / 255.0f,
                   kLocalRowColor[3] / 255.0f};
    // A picture of the player's own takes precedence; from here on the rider is drawn instead.
    if (!p.Avatar.empty() || !gm || !pm) continue;
    tv::Node* headNode = row.find("AvatarHolder/PlayerAvatarMask/LocalPlayerAvatar/Head");
    tv::ImageWidget* head = headNode ? headNode->get<tv::ImageWidget>() : nullptr;
    if (!head) continue;
    head->sprite = gm->CurrentHead();
    head->color = Colors::HeadTint(pm->PlayerColor);
    // The circles are swapped only once the head is known to exist, so a template without one
    // keeps its plain avatar circle.
    if (tv::Node* m = row.find("AvatarHolder/AvatarMask")) m->set_active(false);
    if (tv::Node* m = row.find("AvatarHolder/PlayerAvatarMask")) m->set_active(true);

    // Worn accessories shown on the board, the highest sort order first.
    std::vector<int> worn;
    // Bounded by both lists, as the profile may hold fewer entries than the catalogue. The index
    // kept in `worn` serves the catalogue and `places` alike.
    for (size_t i = 0; i < Accessories::AccessoriesInfo.size() && i < pm->PlayerAccessories.size(); ++i)
      if (pm->PlayerAccessories[i] && Accessories::AccessoriesInfo[i].ShowInLb)
        worn.push_back(static_cast<int>(i));
    // Sets the order in which the nodes are created below; accessories with equal sort orders keep
    // their catalogue order.
    std::stable_sort(worn.begin(), worn.end(), [](int a, int b) {
      return Accessories::AccessoriesInfo[a].SortOrder > Accessories::AccessoriesInfo[b].SortOrder;
    });
    const tv::Color tint = Colors::GetColor(pm->AccessoriesColor).to_color();
    // Where they sit on the rider in a level, measured from the head, as the rider preview has them.
    const std::vector<PreviewPlace> places =
        AccessoriesOnHead(engine(), kHeadSide, engine().module<tv::Graphics>());
    for (int i : worn) {
      const AccessoryInfo& info = Accessories::AccessoriesInfo[i];
      // An accessory beyond the end of `places` gets a default place instead of a read past the
      // end.
      const PreviewPlace place = static_cast<size_t>(i) < places.size() ? places[i] : PreviewPlace{};
      // Made as a child of the head, so that the rider's scale applies and the place, worked out
      // for kHeadSide, can be used without conversion.
      tv::Node& a = ui::Box(*headNode, std::string(info.Name), {{0.5f, 0.5f}, place.centre, place.size});
      a.set_local_rotation(place.angle);
      a.set_local_scale({1, 1});
      ui::AddImage(a, gm->GetAccessorySprite(info.Name), tint).preserve_aspect = true;
    }
  }
}

}  // namespace tolvane
