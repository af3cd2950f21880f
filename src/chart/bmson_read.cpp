// The bmson document read through the JSON library's event parser: a stack
// of the containers we are in says what each value is, and every value is
// checked for its type and range as it arrives.
#include "chart/bmson_read.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace {

// What a container holds, by where it sits in the document.
enum class Place : uint8_t {
  Root,
  Info,
  Subartists,
  Lines,
  Line,
  Tempos,
  Tempo,
  Stops,
  Stop,
  Channels,
  Channel,
  Notes,
  Note,
  Bga,
  Pictures,
  Picture,
  PictureEvents,  // one of the three layers' lists; `layer` says which
  PictureEvent,
  Skipped,  // under a key the format does not define
};

struct Frame {
  Place place;
  int layer = 0;
};

// A scalar as the parser hands it over.
struct Scalar {
  enum class Type : uint8_t { Null, Bool, Signed, Unsigned, Float, Text } type;
  bool b = false;
  int64_t i = 0;
  uint64_t u = 0;
  double f = 0;
  std::string *text = nullptr;
};

class Reader {
 public:
  using json = nlohmann::json;
  explicit Reader(Bmson &out) : out_(out) {}
  std::string why;

  bool null() { return Value({Scalar::Type::Null}); }
  bool boolean(bool v) {
    Scalar s{Scalar::Type::Bool};
    s.b = v;
    return Value(s);
  }
  bool number_integer(json::number_integer_t v) {
    Scalar s{Scalar::Type::Signed};
    s.i = v;
    return Value(s);
  }
  bool number_unsigned(json::number_unsigned_t v) {
    Scalar s{Scalar::Type::Unsigned};
    s.u = v;
    return Value(s);
  }
  bool number_float(json::number_float_t v, const json::string_t &) {
    Scalar s{Scalar::Type::Float};
    s.f = v;
    return Value(s);
  }
  bool string(json::string_t &v) {
    Scalar s{Scalar::Type::Text};
    s.text = &v;
    return Value(s);
  }
  bool binary(json::binary_t &) { return Fail("binary values are no JSON text"); }
  bool key(json::string_t &k) {
    key_ = std::move(k);
    return true;
  }
  bool start_object(std::size_t) { return Open(true); }
  bool start_array(std::size_t) { return Open(false); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &) {
    if (why.empty()) why = "not valid JSON at byte " + std::to_string(position);
    return false;
  }

 private:
  Bmson &out_;
  std::vector<Frame> stack_;
  std::string key_;
  size_t items_ = 0;

  bool Fail(std::string text) {
    if (why.empty()) why = std::move(text);
    return false;
  }

  Place Top() const { return stack_.empty() ? Place::Skipped : stack_.back().place; }

  // One more record of any list; false past the bound.
  bool Counted() {
    if (++items_ > kMaxBmsonItems)
      return Fail("more than " + std::to_string(kMaxBmsonItems) + " notes and events: not read");
    return true;
  }

  // The container that opens here, from where we are and under which key.
  bool Open(bool object) {
    if (stack_.size() >= kMaxBmsonDepth) return Fail("containers nested too deep");
    if (stack_.empty() && seenRoot_) return Fail("more than one document");
    if (stack_.empty()) {
      seenRoot_ = true;
      if (!object) return Fail("a bmson file holds one JSON object; this one holds a list");
      stack_.push_back({Place::Root});
      return true;
    }
    const Frame top = stack_.back();
    // A copy, not a move: g++ 12 takes the moved-from string for unset in
    // an optimised build without sanitizers and fails the build.
    const std::string k = key_;
    key_.clear();
    auto push = [&](Place p, bool wantObject, const char *what, int layer = 0) {
      if (object != wantObject)
        return Fail(std::string(what) + (wantObject ? " must be an object" : " must be a list"));
      stack_.push_back({p, layer});
      return true;
    };
    auto item = [&](Place p, const char *what) {
      if (!Counted()) return false;
      return push(p, true, what);
    };
    switch (top.place) {
      case Place::Root:
        if (k == "info") return push(Place::Info, true, "info");
        if (k == "lines") return push(Place::Lines, false, "lines");
        if (k == "bpm_events") return push(Place::Tempos, false, "bpm_events");
        if (k == "stop_events") return push(Place::Stops, false, "stop_events");
        if (k == "sound_channels") return push(Place::Channels, false, "sound_channels");
        if (k == "bga") return push(Place::Bga, true, "bga");
        break;
      case Place::Info:
        if (k == "subartists") return push(Place::Subartists, false, "info.subartists");
        if (IsInfoKey(k)) return Fail("info." + k + " must be a " + InfoKind(k));
        break;
      case Place::Lines:
        if (!item(Place::Line, "an entry of lines")) return false;
        out_.lines.emplace_back();
        return true;
      case Place::Tempos:
        if (!item(Place::Tempo, "an entry of bpm_events")) return false;
        out_.tempos.emplace_back();
        return true;
      case Place::Stops:
        if (!item(Place::Stop, "an entry of stop_events")) return false;
        out_.stops.emplace_back();
        return true;
      case Place::Channels:
        if (!push(Place::Channel, true, "an entry of sound_channels")) return false;
        out_.channels.emplace_back();
        return true;
      case Place::Channel:
        if (k == "notes") return push(Place::Notes, false, "sound_channels[].notes");
        if (k == "name") return Fail("sound_channels[].name must be text");
        break;
      case Place::Notes:
        if (!item(Place::Note, "an entry of notes")) return false;
        out_.channels.back().notes.emplace_back();
        return true;
      case Place::Bga:
        if (k == "bga_header") return push(Place::Pictures, false, "bga.bga_header");
        if (k == "bga_events") return push(Place::PictureEvents, false, "bga.bga_events", kBmsonBase);
        if (k == "layer_events") return push(Place::PictureEvents, false, "bga.layer_events", kBmsonLayer);
        if (k == "poor_events") return push(Place::PictureEvents, false, "bga.poor_events", kBmsonPoor);
        break;
      case Place::Pictures:
        if (!item(Place::Picture, "an entry of bga.bga_header")) return false;
        out_.pictures.emplace_back();
        return true;
      case Place::PictureEvents:
        if (!Counted()) return false;
        if (!object) return Fail("a picture event must be an object");
        out_.pictureEvents[static_cast<size_t>(top.layer)].emplace_back();
        stack_.push_back({Place::PictureEvent, top.layer});
        return true;
      case Place::Line:
      case Place::Tempo:
      case Place::Stop:
      case Place::Note:
      case Place::Picture:
      case Place::PictureEvent:
        if (IsEventKey(k)) return Fail(k + " must be a number");
        break;
      case Place::Subartists:
        return Fail("info.subartists must hold texts");
      case Place::Skipped:
        break;
    }
    stack_.push_back({Place::Skipped});
    return true;
  }

  bool Close() {
    if (stack_.empty()) return Fail("unbalanced JSON");
    stack_.pop_back();
    key_.clear();
    return true;
  }

  static bool IsInfoKey(const std::string &k) {
    return k == "title" || k == "subtitle" || k == "artist" || k == "genre" || k == "mode_hint" ||
           k == "chart_name" || k == "back_image" || k == "eyecatch_image" || k == "banner_image" ||
           k == "preview_music" || k == "level" || k == "init_bpm" || k == "judge_rank" || k == "total" ||
           k == "resolution";
  }
  static const char *InfoKind(const std::string &k) {
    if (k == "level" || k == "init_bpm" || k == "judge_rank" || k == "total" || k == "resolution")
      return "number";
    return "text";
  }
  static bool IsEventKey(const std::string &k) {
    return k == "x" || k == "y" || k == "l" || k == "bpm" || k == "duration" || k == "id" || k == "id_set";
  }

  // The value as text, or a type error naming `where`.
  bool Text(const Scalar &s, const std::string &where, std::string &to) {
    if (s.type == Scalar::Type::Null) return true;  // absent
    if (s.type != Scalar::Type::Text) return Fail(where + " must be text");
    to = std::move(*s.text);
    return true;
  }
  // A finite number of any JSON form.
  bool Number(const Scalar &s, const std::string &where, double &to) {
    switch (s.type) {
      case Scalar::Type::Signed:
        to = static_cast<double>(s.i);
        return true;
      case Scalar::Type::Unsigned:
        to = static_cast<double>(s.u);
        return true;
      case Scalar::Type::Float:
        if (!std::isfinite(s.f)) return Fail(where + " must be a finite number");
        to = s.f;
        return true;
      default:
        return Fail(where + " must be a number");
    }
  }
  // A whole number from 0 to `limit` (a float with no fraction counts).
  bool Whole(const Scalar &s, const std::string &where, uint64_t &to, uint64_t limit = kMaxBmsonPulse) {
    uint64_t v = 0;
    if (s.type == Scalar::Type::Unsigned) {
      v = s.u;
    } else if (s.type == Scalar::Type::Signed) {
      if (s.i < 0) return Fail(where + " must not be negative");
      v = static_cast<uint64_t>(s.i);
    } else if (s.type == Scalar::Type::Float) {
      if (!(s.f >= 0)) return Fail(where + " must not be negative");
      if (s.f != std::floor(s.f) || s.f > static_cast<double>(limit))
        return Fail(where + " must be a whole number up to " + std::to_string(limit));
      v = static_cast<uint64_t>(s.f);
    } else {
      return Fail(where + " must be a whole number");
    }
    if (v > limit) return Fail(where + " is past " + std::to_string(limit));
    to = v;
    return true;
  }

  bool Value(const Scalar &s) {
    if (stack_.empty()) return Fail("a bmson file holds one JSON object");
    // A copy, not a move: g++ 12 takes the moved-from string for unset in
    // an optimised build without sanitizers and fails the build.
    const std::string k = key_;
    key_.clear();
    BmsonInfo &info = out_.info;
    switch (Top()) {
      case Place::Root:
        if (k == "version") return Text(s, "version", out_.version);
        if (k == "info" || k == "lines" || k == "bpm_events" || k == "stop_events" || k == "sound_channels" ||
            k == "bga")
          return s.type == Scalar::Type::Null ? true : Fail(k + " has the wrong type");
        return true;
      case Place::Info: {
        const std::string where = "info." + k;
        if (k == "title") return Text(s, where, info.title);
        if (k == "subtitle") return Text(s, where, info.subtitle);
        if (k == "artist") return Text(s, where, info.artist);
        if (k == "genre") return Text(s, where, info.genre);
        if (k == "mode_hint") return Text(s, where, info.modeHint);
        if (k == "chart_name") return Text(s, where, info.chartName);
        if (k == "back_image") return Text(s, where, info.backImage);
        if (k == "eyecatch_image") return Text(s, where, info.eyecatchImage);
        if (k == "banner_image") return Text(s, where, info.bannerImage);
        if (k == "preview_music") return Text(s, where, info.previewMusic);
        if (s.type == Scalar::Type::Null) return true;
        if (k == "level") {
          double v = 0;
          if (!Number(s, where, v)) return false;
          info.level = static_cast<int64_t>(std::fmax(-1e9, std::fmin(1e9, v)));
          return true;
        }
        if (k == "init_bpm") {
          info.hasInitBpm = true;
          return Number(s, where, info.initBpm);
        }
        if (k == "judge_rank") return Number(s, where, info.judgeRank);
        if (k == "total") return Number(s, where, info.total);
        if (k == "resolution") {
          double v = 0;
          if (!Number(s, where, v)) return false;
          if (!(v >= 1) || v != std::floor(v) || v > static_cast<double>(kMaxBmsonPulse))
            return Fail("info.resolution must be a whole number above 0");
          info.resolution = static_cast<uint64_t>(v);
          return true;
        }
        if (k == "subartists") return Fail("info.subartists must be a list");
        return true;
      }
      case Place::Subartists: {
        std::string t;
        if (!Text(s, "info.subartists", t)) return false;
        if (out_.info.subartists.size() < 64) out_.info.subartists.push_back(std::move(t));
        return true;
      }
      case Place::Line:
        if (k == "y") return Whole(s, "lines[].y", out_.lines.back());
        return true;
      case Place::Tempo:
        if (k == "y") return Whole(s, "bpm_events[].y", out_.tempos.back().y);
        if (k == "bpm") return Number(s, "bpm_events[].bpm", out_.tempos.back().bpm);
        return true;
      case Place::Stop:
        if (k == "y") return Whole(s, "stop_events[].y", out_.stops.back().y);
        if (k == "duration") return Whole(s, "stop_events[].duration", out_.stops.back().duration);
        return true;
      case Place::Channel:
        if (k == "name") return Text(s, "sound_channels[].name", out_.channels.back().name);
        if (k == "notes")
          return s.type == Scalar::Type::Null ? true : Fail("sound_channels[].notes must be a list");
        return true;
      case Place::Note: {
        BmsonNote &n = out_.channels.back().notes.back();
        if (s.type == Scalar::Type::Null) return true;
        if (k == "x") {
          uint64_t x = 0;
          if (!Whole(s, "notes[].x", x, 1u << 16)) return false;
          n.x = static_cast<int64_t>(x);
          return true;
        }
        if (k == "y") return Whole(s, "notes[].y", n.y);
        if (k == "l") return Whole(s, "notes[].l", n.l);
        if (k == "c") {
          if (s.type != Scalar::Type::Bool) return Fail("notes[].c must be true or false");
          n.c = s.b;
        }
        return true;
      }
      case Place::Picture:
        if (k == "id") return Whole(s, "bga_header[].id", out_.pictures.back().id);
        if (k == "name") return Text(s, "bga_header[].name", out_.pictures.back().name);
        return true;
      case Place::PictureEvent: {
        BmsonPictureEvent &e = out_.pictureEvents[static_cast<size_t>(stack_.back().layer)].back();
        if (k == "y") return Whole(s, "bga events' y", e.y);
        if (k == "id") return Whole(s, "bga events' id", e.id);
        return true;
      }
      case Place::Lines:
      case Place::Tempos:
      case Place::Stops:
      case Place::Channels:
      case Place::Notes:
      case Place::Pictures:
      case Place::PictureEvents:
        return Fail("a list of records holds a bare value");
      case Place::Bga:
      case Place::Skipped:
        return true;
    }
    return true;
  }

  bool seenRoot_ = false;
};

}  // namespace

bool ReadBmson(std::string_view bytes, Bmson &out, std::string &why) {
  out = Bmson{};
  Reader reader(out);
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &reader);
  } catch (const nlohmann::json::exception &) {
    ok = false;
  }
  if (!ok) {
    why = reader.why.empty() ? "not valid JSON" : reader.why;
    return false;
  }
  return true;
}
