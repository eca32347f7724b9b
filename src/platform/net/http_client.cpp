/*
 * Runs form posts and picture downloads on one shared libcurl multi handle, driven from poll()
 * without blocking. start() puts each Transfer into transfers_, or into refused_ when it cannot be
 * sent. poll() lets finish() turn an outcome into a reply and complete_image() turn a picture into
 * a sprite, then hands the results over through deliver(); refused requests go straight to
 * deliver(). The multi handle is made by the first request with an allowed address and closed
 * after the transfers that use it.
 */
#include "platform/net/http_client.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/image_library.h"
#include "platform/log.h"
#include "platform/net/curl_library.h"
#include "platform/render/graphics.h"
#include "platform/render/sprites.h"

namespace tv {

namespace {

// Text replies are small; this only stops a broken server from filling the memory.
constexpr std::size_t kMaxTextBytes = 16 * 1024 * 1024;

// The whole text has to be a number: "2.5" gives 2500, while "10s" leaves a rest and falls back to
// the default. The form !(seconds > 0) also turns away NaN, and the limit of an hour keeps the
// result within a 32-bit long.
long timeout_ms(Engine& engine, const char* key, double fallback_seconds) {
  const std::string text = engine.settings().get(key);
  if (text.empty()) return static_cast<long>(fallback_seconds * 1000);
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(seconds > 0) || seconds > 3600) {
    warningf("Setting {} = \"{}\" is not a number of seconds; using {}", key, text, fallback_seconds);
    return static_cast<long>(fallback_seconds * 1000);
  }
  return static_cast<long>(seconds * 1000);
}

std::uint32_t big_endian(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// The picture size a PNG or JPEG file declares, read before decoding so that a small file claiming
// an enormous picture is refused without allocating it. {0, 0} when the header says nothing.
std::pair<std::uint32_t, std::uint32_t> declared_size(const std::string& data) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  // In a PNG the type of the first chunk, IHDR, stands at offset 12, with width and height at 16
  // and 20, 4 bytes each; hence the 24 bytes needed.
  if (n >= 24 && big_endian(p, 4) == 0x89504E47u && std::string_view(data.data() + 12, 4) == "IHDR")
    return {big_endian(p + 16, 4), big_endian(p + 20, 4)};
  if (n >= 4 && p[0] == 0xFF && p[1] == 0xD8) {
    std::size_t i = 2;
    // The furthest byte read below is p[i + 8], so the bound keeps the reads inside the data. Each
    // turn moves i forward, even when a segment gives its length as 0, so the loop ends.
    while (i + 9 < n) {
      if (p[i] != 0xFF) return {};
      const unsigned char marker = p[i + 1];
      if (marker == 0xFF) {  // fill byte
        ++i;
        continue;
      }
      const bool frame =
          marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      // A frame stores its height (offset 5) before its width (offset 7); the pair is returned as
      // width, height.
      if (frame) return {big_endian(p + i + 7, 2), big_endian(p + i + 5, 2)};
      if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
        i += 2;
        continue;
      }
      // The stored length counts its own two bytes but not the marker: a length of 16 moves i on
      // by 18.
      i += 2 + big_endian(p + i + 2, 2);
    }
  }
  return {};
}

}  // namespace

std::shared_ptr<HttpResult> HttpResult::failed(std::string error) {
  auto r = std::make_shared<HttpResult>();
  r->done = true;
  r->reply.error = std::move(error);
  return r;
}

// Holds what libcurl points into while a request runs. It lives behind a unique_ptr, so its
// address stays the same when transfers_ grows or a finished entry is moved out.
struct HttpClient::Transfer {
  enum class Kind { Form, Image };
  Kind kind = Kind::Form;
  std::string url;
  std::string body;      // what is posted
  std::string received;  // what came back
  bool too_large = false;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};
  HttpReply reply;
  std::string sprite;
  std::function<void(const HttpReply&)> on_reply;
  std::function<void(const std::string&)> on_image;
  std::shared_ptr<HttpResult> result;

  ~Transfer() {
    // Only made once the library is there.
    if (easy) curl_library()->easy_cleanup(easy);
    // Freed after the easy handle, because libcurl does not copy the list and the handle refers to
    // it until its cleanup.
    if (headers) curl_library()->slist_free_all(headers);
  }

  // libcurl calls this for each piece of the body. Returning less than the byte count makes it
  // abort with a write error, and too_large lets finish() name the real cause. A reply of exactly
  // the limit still passes.
  static size_t write(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    const size_t limit = t->kind == Kind::Image ? kMaxImageBytes : kMaxTextBytes;
    if (t->received.size() + bytes > limit) {
      t->too_large = true;
      return 0;  // stops the transfer
    }
    t->received.append(data, bytes);
    return bytes;
  }
};

HttpClient::HttpClient(Engine& engine) : engine_(engine) {}

// Tries once: a failure is remembered in start_failed_, so later requests are refused without
// another attempt.
bool HttpClient::started() {
  if (multi_ || start_failed_) return multi_ != nullptr;
  const CurlLibrary* lib = curl_library();
  multi_ = lib ? lib->multi_init() : nullptr;
  if (lib && !multi_) warning("HTTP: cannot start libcurl; every request will fail");
  start_failed_ = multi_ == nullptr;
  return multi_ != nullptr;
}

HttpClient::~HttpClient() {
  // Waiting routines see a failure; callbacks are not called while the engine goes down.
  for (auto& t : transfers_) {
    // An easy handle has to leave the multi handle before ~Transfer cleans it up in
    // transfers_.clear(); the multi handle itself is closed last.
    if (multi_ && t->easy) curl_library()->multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
    if (t->result) {
      t->result->reply = {false, 0, {}, "shut down"};
      t->result->done = true;
    }
  }
  transfers_.clear();
  refused_.clear();
  if (multi_) curl_library()->multi_cleanup(static_cast<CURLM*>(multi_));
}

std::string HttpClient::encode_form(const FormFields& fields) {
  auto encode = [](std::string_view text, std::string& out) {
    static const char* hex = "0123456789ABCDEF";
    // Taken as unsigned so that bytes from 0x80 up give a valid index into hex. "a b&c" becomes
    // "a+b%26c".
    for (unsigned char c : text) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_' || c == '.' || c == '~') {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    encode(name, out);
    out += '=';
    encode(value, out);
  }
  return out;
}

bool HttpClient::allowed_url(const std::string& url) {
  auto starts = [&](std::string_view scheme) {
    if (url.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

void HttpClient::post_form(std::string url, FormFields fields, std::function<void(const HttpReply&)> done) {
  auto t = std::make_unique<Transfer>();
  t->kind = Transfer::Kind::Form;
  t->url = std::move(url);
  t->body = encode_form(fields);
  t->on_reply = std::move(done);
  start(std::move(t));
}

// Caller and transfer share the result, so either may let go of it first. Even for a refused
// address, done is still false on return.
std::shared_ptr<HttpResult> HttpClient::post_form(std::string url, FormFields fields) {
  auto result = std::make_shared<HttpResult>();
  auto t = std::make_unique<Transfer>();
  t->kind = Transfer::Kind::Form;
  t->url = std::move(url);
  t->body = encode_form(fields);
  t->result = result;
  start(std::move(t));
  return result;
}

void HttpClient::get_image(std::string url, std::function<void(const std::string&)> done) {
  auto t = std::make_unique<Transfer>();
  t->kind = Transfer::Kind::Image;
  t->url = std::move(url);
  t->on_image = std::move(done);
  start(std::move(t));
}

std::shared_ptr<HttpResult> HttpClient::get_image(std::string url) {
  auto result = std::make_shared<HttpResult>();
  auto t = std::make_unique<Transfer>();
  t->kind = Transfer::Kind::Image;
  t->url = std::move(url);
  t->result = result;
  start(std::move(t));
  return result;
}

std::size_t HttpClient::in_flight() const {
  return transfers_.size();
}

// Takes ownership and reports no failure to its caller: refuse() stores the reason and parks the
// transfer for the next poll(), so callbacks are never called from inside post_form() or
// get_image().
void HttpClient::start(std::unique_ptr<Transfer> t) {
  auto refuse = [&](std::string why) {
    t->reply = {false, 0, {}, std::move(why)};
    refused_.push_back(std::move(t));
  };
  if (!allowed_url(t->url)) return refuse("only http and https addresses are fetched");
  if (!started()) return refuse("libcurl is not available");
  const CurlLibrary& curl = *curl_library();
  t->easy = curl.easy_init();
  if (!t->easy) return refuse("libcurl cannot make a request");

  CURL* e = t->easy;
  curl.easy_setopt(e, CURLOPT_URL, t->url.c_str());
  curl.easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl.easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_buffer);
  curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::write);
  curl.easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms(engine_, "http_connect_timeout", 10));
  curl.easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout_ms(engine_, "http_total_timeout", 30));
  curl.easy_setopt(e, CURLOPT_USERAGENT, "Tolvane/" TOLVANE_VERSION);
  if (t->kind == Transfer::Kind::Form) {
    t->headers = curl.slist_append(t->headers, "Content-Type: application/x-www-form-urlencoded");
    // No "Expect: 100-continue" round trip on longer bodies.
    t->headers = curl.slist_append(t->headers, "Expect:");
    curl.easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    curl.easy_setopt(e, CURLOPT_POST, 1L);
    // libcurl reads the body through this pointer without copying it, so t->body must stay
    // unchanged until the transfer ends.
    curl.easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str());
    curl.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
  } else {
    // Profile pictures are usually behind a redirect to a picture host.
    curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // Ends the transfer early when the server announces a larger size; Transfer::write() covers
    // replies that announce none.
    curl.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxImageBytes));
  }
  if (curl.multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK)
    return refuse("libcurl refused the request");
  transfers_.push_back(std::move(t));
}

void HttpClient::poll() {
  std::vector<std::unique_ptr<Transfer>> finished;
  // Swapping leaves refused_ empty, so a request refused from within a callback below waits for
  // the next poll instead of changing the list being walked.
  finished.swap(refused_);
  if (multi_ && !transfers_.empty()) {
    const CurlLibrary& curl = *curl_library();
    CURLM* m = static_cast<CURLM*>(multi_);
    int running = 0;
    curl.multi_perform(m, &running);
    int left = 0;
    while (CURLMsg* msg = curl.multi_info_read(m, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      // Handle and code are copied first, because msg is no longer valid once the handle leaves
      // the multi handle.
      CURL* easy = msg->easy_handle;
      const int code = msg->data.result;
      curl.multi_remove_handle(m, easy);
      auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](auto& t) { return t->easy == easy; });
      if (it == transfers_.end()) continue;
      finish(**it, code);
      finished.push_back(std::move(*it));
      transfers_.erase(it);
    }
  }
  // Handed over after the bookkeeping: a callback may well start the next request.
  for (auto& t : finished) deliver(*t);
}

// A libcurl error outranks the status, so a 200 whose body was cut off still fails. Otherwise a
// status such as 404 becomes the error, and a form post keeps its body. ok follows from an empty
// error text, so a failure branch has to set one.
void HttpClient::finish(Transfer& t, int curl_code) {
  long status = 0;
  curl_library()->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  t.reply.status = status;
  t.reply.body = std::move(t.received);
  if (curl_code != CURLE_OK) {
    if (t.too_large || curl_code == CURLE_FILESIZE_EXCEEDED)
      t.reply.error = "reply too large";
    else
      t.reply.error = t.error_buffer[0] ? t.error_buffer
                                        : curl_library()->easy_strerror(static_cast<CURLcode>(curl_code));
  } else if (status < 200 || status >= 300) {
    t.reply.error = fmt::format("HTTP status {}", status);
  }
  t.reply.ok = t.reply.error.empty();
  if (t.kind == Transfer::Kind::Image) complete_image(t);
}

void HttpClient::complete_image(Transfer& t) {
  // The caller gets a sprite name and no picture bytes. This string has to live until decoding is
  // over, since SDL_RWFromConstMem() reads it in place.
  const std::string data = std::move(t.reply.body);
  t.reply.body.clear();
  if (!t.reply.ok) return;
  auto fail = [&](std::string why) {
    t.reply.ok = false;
    t.reply.error = std::move(why);
  };
  Graphics* graphics = engine_.module<Graphics>();
  if (!graphics) return fail("no drawing module to keep the picture");
  // A header that says nothing gives 0 x 0 and passes here; the size is checked again after
  // decoding.
  const auto [dw, dh] = declared_size(data);
  if (dw > std::uint32_t(kMaxImageSide) || dh > std::uint32_t(kMaxImageSide))
    return fail(fmt::format("picture too large ({} x {})", dw, dh));
  const ImageLibrary* images = image_library();
  if (!images) return fail("no picture reader");
  SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
  SDL_Surface* loaded = rw ? images->load(rw, 1) : nullptr;
  if (!loaded) return fail(fmt::format("not a picture ({})", SDL_GetError()));
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!argb) return fail("picture cannot be converted");
  if (argb->w <= 0 || argb->h <= 0 || argb->w > kMaxImageSide || argb->h > kMaxImageSide) {
    SDL_FreeSurface(argb);
    return fail("picture has an unusable size");
  }
  std::vector<std::uint32_t> pixels(size_t(argb->w) * size_t(argb->h));
  SDL_LockSurface(argb);
  // Copied row by row, because pitch is in bytes and can be more than w * 4.
  for (int y = 0; y < argb->h; ++y)
    std::memcpy(pixels.data() + size_t(y) * size_t(argb->w),
                static_cast<const char*>(argb->pixels) + y * argb->pitch, size_t(argb->w) * 4);
  SDL_UnlockSurface(argb);
  const int w = argb->w, h = argb->h;
  SDL_FreeSurface(argb);
  // The counter is not taken back when add_image() fails, so names are not reused; the first is
  // DownloadedPicture1.
  std::string name = fmt::format("DownloadedPicture{}", ++picture_count_);
  if (!graphics->sprites().add_image(name, w, h, std::move(pixels))) return fail("picture not kept");
  t.sprite = std::move(name);
}

// The result gets copies, since the transfer is destroyed at the end of poll() while the caller
// may keep the result. After a failed download on_image gets an empty name and no reason.
void HttpClient::deliver(Transfer& t) {
  if (t.result) {
    t.result->reply = t.reply;
    t.result->sprite = t.sprite;
    t.result->done = true;
  }
  if (t.on_reply) t.on_reply(t.reply);
  if (t.on_image) t.on_image(t.sprite);
}

std::shared_ptr<HttpResult> http_post(Engine& engine, std::string url, FormFields fields) {
  if (HttpClient* client = engine.module<HttpClient>())
    return client->post_form(std::move(url), std::move(fields));
  return HttpResult::failed("no HTTP client");
}

std::shared_ptr<HttpResult> http_get_image(Engine& engine, std::string url) {
  if (HttpClient* client = engine.module<HttpClient>()) return client->get_image(std::move(url));
  return HttpResult::failed("no HTTP client");
}

}  // namespace tv
