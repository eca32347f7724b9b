// The HTTP client against a real server on loopback: form posts as sent on the wire, failures as
// replies, picture downloads that become sprites, and the limits on what is fetched.
#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include "online/online_fixture.h"
#include "platform/log.h"
#include "platform/net/curl_library.h"
#include "platform/net/md5.h"
#include "platform/render/graphics.h"
#include "platform/render/sprites.h"
#include "platform/ui/image_widget.h"
#include "platform/ui/interface.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/screen_group.h"
#include "support/headless.h"
#include "support/http_test_server.h"

namespace {

// Each test gets its own headless engine, with the graphics, interface and HTTP client modules
// added, and its own loopback server. A test sets canned replies on the server, sends through
// post() or image(), and then reads what arrived from server_.requests(). Replies come while the
// engine runs frames, so both helpers run frames until the callback has been called, and a test
// can treat the request as a plain call.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.empty_scene();
    graphics_ = &engine().add_module<tv::Graphics>(engine());
    engine().add_module<tv::Interface>(engine());
    http_ = &engine().add_module<tv::HttpClient>(engine());
  }
  tv::Engine& engine() { return h_.engine(); }

  // The callback writes into locals captured by reference, so post() has to stay in this frame
  // until it has run.
  tv::HttpReply post(const std::string& url, tv::FormFields fields) {
    tv::HttpReply got;
    bool done = false;
    http_->post_form(url, std::move(fields), [&](const tv::HttpReply& r) {
      got = r;
      done = true;
    });
    EXPECT_TRUE(tvtest::frames_until_answered(engine(), [&] { return done; }));
    return got;
  }
  std::string image(const std::string& url) {
    // The marker tells "no answer yet" from the empty name that a refused picture gives. Starting
    // from "" would make a refusal look like an endless wait.
    std::string sprite = "<none>";
    http_->get_image(url, [&](const std::string& s) { sprite = s; });
    EXPECT_TRUE(tvtest::frames_until_answered(engine(), [&] { return sprite != "<none>"; }));
    return sprite;
  }

  // Declared before server_, so it is destroyed after it: the engine is still there while the
  // server shuts down.
  tvtest::Headless h_;
  tv::Graphics* graphics_ = nullptr;
  tv::HttpClient* http_ = nullptr;
  tvtest::HttpTestServer server_;
};

TEST_F(HttpClientTest, FormPostGoesOutInOrderWithRepeatedFieldsAndEncodedValues) {
  server_.set_reply("/set", {200, "thanks"});
  tv::HttpReply reply = post(server_.url("/set"), {{"TablePOST", "level_3"},
                                                   {"allFriendsPOST[]", "11"},
                                                   {"allFriendsPOST[]", "22"},
                                                   {"playerNamePOST", "Åsa & Bo=1+1 %"},
                                                   {"playerIdPOST", ""}});
  EXPECT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "thanks");
  auto requests = server_.requests();
  // An ASSERT, because the lines below index requests[0].
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/set");
  EXPECT_EQ(requests[0].headers["content-type"], "application/x-www-form-urlencoded");
  // Brackets in field names are escaped too, a space becomes "+" and a real "+" becomes %2B, so
  // the two stay distinct. The two bytes of "Å" give %C3%85, and the empty last field keeps its
  // name and "=".
  EXPECT_EQ(requests[0].body,
            "TablePOST=level_3&allFriendsPOST%5B%5D=11&allFriendsPOST%5B%5D=22"
            "&playerNamePOST=%C3%85sa+%26+Bo%3D1%2B1+%25&playerIdPOST=");
  EXPECT_EQ(tvtest::parse_form(requests[0].body)[3].second, "Åsa & Bo=1+1 %");
}

TEST_F(HttpClientTest, FailuresAreRepliesWithAReason) {
  server_.set_reply("/broken", {500, "oops"});
  tv::HttpReply error = post(server_.url("/broken"), {{"a", "1"}});
  EXPECT_FALSE(error.ok);
  EXPECT_EQ(error.status, 500);
  EXPECT_EQ(error.body, "oops");
  EXPECT_FALSE(error.error.empty());

  // Nobody listens on a port whose server has gone.
  std::string gone;
  {
    // The block ends the server before the post, and the URL string alone outlives it.
    tvtest::HttpTestServer closed;
    gone = closed.url("/x");
  }
  tv::HttpReply refused = post(gone, {{"a", "1"}});
  EXPECT_FALSE(refused.ok);
  // Status 0 means that no HTTP response came at all. The 500 above keeps its status and body
  // although ok is false.
  EXPECT_EQ(refused.status, 0);
  EXPECT_FALSE(refused.error.empty());

  tv::HttpReply not_http = post("ftp://127.0.0.1/x", {});
  EXPECT_FALSE(not_http.ok);
  // Failed requests leave the in-flight count as well, including the one refused for its scheme.
  EXPECT_EQ(http_->in_flight(), 0u);
}

TEST(CurlLibrary, LoadedOnFirstUseAndAMissingOneIsSaidNotFatal) {
  tv::LogCapture log;
  EXPECT_EQ(tv::load_curl_library("libtolvane-no-such-curl.so.4"), nullptr);
  EXPECT_EQ(log.count("libtolvane-no-such-curl.so.4 cannot be loaded"), 1);
  // This library does load but lacks the curl functions, so it fails at a later step than the
  // missing file and logs a different line.
  EXPECT_EQ(tv::load_curl_library("libm.so.6"), nullptr) << "a library that is not libcurl";
  EXPECT_EQ(log.count("has no curl_"), 1);
  const tv::CurlLibrary* curl = tv::curl_library();
  ASSERT_NE(curl, nullptr);
  EXPECT_EQ(tv::curl_library(), curl) << "once per run";
}

TEST_F(HttpClientTest, AServerThatNeverAnswersEndsInATimeOut) {
  // Set before the post, so that this request runs under the short limit while the reply is held
  // back far longer.
  engine().settings().set("http_total_timeout", "0.2");
  server_.set_reply("/slow", {200, "late", "text/plain", 60000});
  tv::HttpReply reply = post(server_.url("/slow"), {{"a", "1"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.status, 0);
  EXPECT_NE(reply.error.find("timed out"), std::string::npos) << "[" << reply.error << "]";
}

TEST_F(HttpClientTest, ARoutineWaitsForTheReplyOnTheMainLoop) {
  server_.set_reply("/get", {200, "body"});
  auto result = http_->post_form(server_.url("/get"), {{"k", "v"}});
  // Even a fast reply is not seen inside the call: done turns true while frames run.
  EXPECT_FALSE(result->done);
  EXPECT_TRUE(tvtest::frames_until_answered(engine(), [&] { return result->done; }));
  EXPECT_TRUE(result->reply.ok);
  EXPECT_EQ(result->reply.body, "body");

  // No client module: the request fails at once.
  tvtest::Headless bare;
  // The result comes back already done, so a routine waiting on it does not hang. The request
  // count of 1 below shows that nothing was sent.
  auto none = tv::http_post(bare.engine(), server_.url("/get"), {});
  EXPECT_TRUE(none->done);
  EXPECT_FALSE(none->reply.ok);
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(HttpClientTest, ADownloadedPictureIsASpriteAnImageWidgetShows) {
  server_.set_reply("/me.png", {200, tvtest::png_bytes(6, 4, 250, 20, 30), "image/png"});
  const std::string sprite = image(server_.url("/me.png"));
  ASSERT_FALSE(sprite.empty());
  EXPECT_TRUE(graphics_->has_sprite(sprite));
  EXPECT_EQ(graphics_->sprite_size(sprite), (tv::Vec2{6, 4}));

  tv::Node& screen = engine().create_node("Screen");
  screen.add<tv::ScreenGroup>();
  screen.add<tv::RectTransform>().stretch();
  tv::Node& box = screen.add_child("Picture");
  // The box covers the middle of the 1920x1080 display, so pixel (960, 540) lies well inside the
  // picture, away from its edges.
  box.add<tv::RectTransform>().set_size_delta({600, 400});
  box.add<tv::ImageWidget>(sprite);
  engine().step_frame();
  const std::uint32_t centre = engine().display().read_pixel(960, 540);
  EXPECT_NEAR(int((centre >> 24) & 255), 250, 4);  // RGBA: red in the top byte
  EXPECT_NEAR(int((centre >> 16) & 255), 20, 4);
  EXPECT_NEAR(int((centre >> 8) & 255), 30, 4);
}

TEST_F(HttpClientTest, OnlySmallPicturesOverHttpBecomeSprites) {
  struct Case {
    const char* what;
    std::string path;
    tvtest::CannedReply reply;
  };
  // Each case trips a different check. The first is one byte over the size limit; the last is
  // small in bytes but 5000 pixels wide, so its dimensions must be what refuses it.
  const Case cases[] = {
      {"too large", "/big.png", {200, std::string(tv::HttpClient::kMaxImageBytes + 1, 'x'), "image/png"}},
      {"not a picture", "/page.png", {200, "<html>hello</html>", "image/png"}},
      {"missing", "/gone.png", {404, "not here"}},
      {"a huge picture in a small file",
       "/huge.png",
       {200, tvtest::png_bytes(5000, 1, 1, 2, 3), "image/png"}},
  };
  for (const Case& c : cases) {
    server_.set_reply(c.path, c.reply);
    EXPECT_EQ(image(server_.url(c.path)), "") << c.what;
  }
  EXPECT_EQ(server_.requests().size(), std::size(cases));

  // The ftp address uses the live server's own port, so a client that ignored the scheme would
  // show up in the request count. The sprite count shows that neither refusal left a sprite
  // behind.
  const size_t before = graphics_->sprites().names().size();
  EXPECT_EQ(image("ftp://127.0.0.1:" + std::to_string(server_.port()) + "/me.png"), "");
  EXPECT_EQ(image("file:///etc/hostname"), "");
  EXPECT_EQ(server_.requests().size(), std::size(cases));
  EXPECT_EQ(graphics_->sprites().names().size(), before);
}

TEST(Md5, KnownDigests) {
  // Empty input is valid and has a digest of its own.
  EXPECT_EQ(tv::md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(tv::md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(tv::md5_hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
}

}  // namespace
