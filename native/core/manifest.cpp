#include "manifest.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "text.hpp"

namespace krn {

// The manifest format, and what this reader makes of it:
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <!-- anything before the root is skipped: comments, PIs, a DOCTYPE, text -->
//   <krn product="ignored">
//     <version>8.1.0.0</version>
//     <url>https://orvalith.example/kestrune/</url>
//     <about>Faster search &amp; <![CDATA[<new> icons]]><b>not this</b></about>
//   </krn>
//   whatever follows the root's end is never looked at
//
// - UTF-8 only (a BOM is allowed). A declaration, wherever it stands before the
//   root, must say version "1.0" and, when it names one, the encoding UTF-8 in
//   any letter case: a manifest that says it is something else is refused
//   rather than guessed at.
// - Well-formed up to the root's end tag: matching tags, quoted attribute
//   values, only the five predefined entities and numeric references, only
//   characters that XML allows. Running out of bytes first is a failure, which
//   is what a document cut at the size limit looks like.
// - The root may have any name; of its direct children, `version`, `url` and
//   `about` are read by local name (a prefix does not matter, letter case
//   does). A value is the text and CDATA directly inside the element, joined;
//   nested elements contribute nothing. The last occurrence wins.
//
// The reader is a loop over the bytes with an explicit stack of open tags, so
// no input can recurse it deep or make it read past the end.

namespace {

// XML's Char production.
bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(unsigned char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) { return asciiLower(a) == asciiLower(b); }

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

enum class Field { None, Version, URL, About };

class Reader {
 public:
  explicit Reader(std::string_view doc) : doc(doc) {}

  std::optional<appInfo> read() {
    if (doc.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    if (!skipProlog()) return std::nullopt;

    bool selfClosing = false;
    std::string_view name;
    if (!startTag(name, selfClosing)) return std::nullopt;
    appInfo info;
    if (selfClosing) return info;
    open.push_back(name);

    Field field = Field::None;
    std::string value;
    while (!open.empty()) {
      if (pos >= doc.size()) return std::nullopt;  // cut before the root ended
      const bool direct = field != Field::None && open.size() == 2;
      if (doc[pos] != '<') {
        if (!text(direct ? &value : nullptr)) return std::nullopt;
      } else if (startsWith("<!--")) {
        if (!skipPast("-->")) return std::nullopt;
      } else if (startsWith("<![CDATA[")) {
        pos += 9;
        const std::size_t end = doc.find("]]>", pos);
        if (end == std::string_view::npos) return std::nullopt;
        if (!checked(doc.substr(pos, end - pos), direct ? &value : nullptr)) return std::nullopt;
        pos = end + 3;
      } else if (startsWith("<?")) {
        std::string_view target;
        if (!instruction(target) || equalsIgnoreCase(target, "xml")) return std::nullopt;
      } else if (startsWith("<!")) {
        return std::nullopt;  // no DOCTYPE or declarations inside the root
      } else if (startsWith("</")) {
        pos += 2;
        const std::string_view closing = readName();
        skipSpaces();
        if (closing.empty() || closing != open.back() || !consume('>')) return std::nullopt;
        open.pop_back();
        if (open.size() == 1 && field != Field::None) {
          store(info, field, std::move(value));
          field = Field::None;
        }
      } else {
        if (!startTag(name, selfClosing)) return std::nullopt;
        const Field child = open.size() == 1 ? fieldOf(name) : Field::None;
        if (selfClosing) {
          if (child != Field::None) store(info, child, {});
        } else {
          open.push_back(name);
          if (child != Field::None) {
            field = child;
            value.clear();
          }
        }
      }
    }
    return info;
  }

 private:
  std::string_view doc;
  std::size_t pos = 0;
  std::vector<std::string_view> open;  // the open tags' names, root first

  static Field fieldOf(std::string_view name) {
    const std::size_t colon = name.find(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    if (name == "version") return Field::Version;
    if (name == "url") return Field::URL;
    if (name == "about") return Field::About;
    return Field::None;
  }

  static void store(appInfo& info, Field field, std::string value) {
    if (field == Field::Version) info.Version = std::move(value);
    if (field == Field::URL) info.URL = std::move(value);
    if (field == Field::About) info.About = std::move(value);
  }

  bool startsWith(std::string_view s) const { return doc.substr(pos, s.size()) == s; }

  bool consume(char c) {
    if (pos < doc.size() && doc[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }

  bool skipSpaces() {
    const std::size_t from = pos;
    while (pos < doc.size() && isSpace(doc[pos])) ++pos;
    return pos > from;
  }

  bool skipPast(std::string_view end) {
    const std::size_t at = doc.find(end, pos);
    if (at == std::string_view::npos) return false;
    pos = at + end.size();
    return true;
  }

  std::string_view readName() {
    const std::size_t from = pos;
    if (pos < doc.size() && isNameStart(static_cast<unsigned char>(doc[pos]))) {
      ++pos;
      while (pos < doc.size() && isNameChar(static_cast<unsigned char>(doc[pos]))) ++pos;
    }
    const std::string_view name = doc.substr(from, pos - from);
    // A name's bytes beyond ASCII must still be valid UTF-8.
    return checked(name, nullptr) ? name : std::string_view{};
  }

  // Before the root: text is skipped; comments, instructions (the declaration
  // checked) and a DOCTYPE are passed over. Stops at the root's "<".
  bool skipProlog() {
    while (true) {
      const std::size_t lt = doc.find('<', pos);
      if (lt == std::string_view::npos) return false;  // no root at all
      pos = lt;
      if (startsWith("<!--")) {
        if (!skipPast("-->")) return false;
      } else if (startsWith("<?")) {
        std::string_view target;
        if (!instruction(target)) return false;
      } else if (startsWith("<!DOCTYPE")) {
        if (!skipDoctype()) return false;
      } else if (startsWith("<!") || startsWith("</")) {
        return false;
      } else {
        return true;
      }
    }
  }

  // "<?target ...?>"; the XML declaration among them is checked.
  bool instruction(std::string_view& target) {
    pos += 2;
    target = readName();
    if (target.empty()) return false;
    if (!equalsIgnoreCase(target, "xml")) return skipPast("?>");
    if (target != "xml") return false;  // "XML" and the like are reserved
    std::string version, encoding;
    bool any = false;
    while (true) {
      const bool spaced = skipSpaces();
      if (startsWith("?>")) {
        pos += 2;
        break;
      }
      std::string_view attribute;
      std::string value;
      if (!spaced || !attributeAt(attribute, value)) return false;
      if (attribute == "version") version = value;
      if (attribute == "encoding") {
        encoding = value;
        any = true;
      }
    }
    return version == "1.0" && (!any || equalsIgnoreCase(encoding, "utf-8"));
  }

  // "<!DOCTYPE name ... [ internal subset ] >", quotes and comments respected.
  bool skipDoctype() {
    pos += 9;
    int depth = 0;
    while (pos < doc.size()) {
      const char c = doc[pos];
      if (c == '"' || c == '\'') {
        const std::size_t end = doc.find(c, pos + 1);
        if (end == std::string_view::npos) return false;
        pos = end + 1;
      } else if (startsWith("<!--")) {
        if (!skipPast("-->")) return false;
      } else {
        ++pos;
        if (c == '[') ++depth;
        if (c == ']' && --depth < 0) return false;
        if (c == '>' && depth == 0) return true;
      }
    }
    return false;
  }

  // "<name attr='v' ...>" or ".../>"; attributes are checked, then dropped.
  bool startTag(std::string_view& name, bool& selfClosing) {
    ++pos;
    name = readName();
    if (name.empty()) return false;
    while (true) {
      const bool spaced = skipSpaces();
      if (consume('>')) {
        selfClosing = false;
        return true;
      }
      if (startsWith("/>")) {
        pos += 2;
        selfClosing = true;
        return true;
      }
      std::string_view attribute;
      std::string value;
      if (!spaced || !attributeAt(attribute, value)) return false;
    }
  }

  // name = "value" or 'value', with references resolved.
  bool attributeAt(std::string_view& name, std::string& value) {
    name = readName();
    if (name.empty()) return false;
    skipSpaces();
    if (!consume('=')) return false;
    skipSpaces();
    if (pos >= doc.size() || (doc[pos] != '"' && doc[pos] != '\'')) return false;
    const char quote = doc[pos++];
    const std::size_t end = doc.find(quote, pos);
    if (end == std::string_view::npos) return false;
    const std::string_view raw = doc.substr(pos, end - pos);
    if (raw.find('<') != std::string_view::npos) return false;
    pos = end + 1;
    return resolve(raw, &value);
  }

  // Character data up to the next "<" (or the end, which the caller refuses).
  bool text(std::string* out) {
    std::size_t end = doc.find('<', pos);
    if (end == std::string_view::npos) end = doc.size();
    const std::string_view raw = doc.substr(pos, end - pos);
    pos = end;
    return resolve(raw, out);
  }

  // Resolves "&lt;" and the like and "&#65;"/"&#x41;"; appends to out if given.
  static bool resolve(std::string_view raw, std::string* out) {
    std::size_t from = 0;
    while (true) {
      const std::size_t amp = raw.find('&', from);
      if (!checked(raw.substr(from, amp - from), out)) return false;
      if (amp == std::string_view::npos) return true;
      const std::size_t semi = raw.find(';', amp);
      if (semi == std::string_view::npos) return false;
      const std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
      char32_t c = 0;
      if (ref == "lt") c = '<';
      else if (ref == "gt") c = '>';
      else if (ref == "amp") c = '&';
      else if (ref == "apos") c = '\'';
      else if (ref == "quot") c = '"';
      else if (!numericReference(ref, c)) return false;
      if (out) appendUtf8(*out, c);
      from = semi + 1;
    }
  }

  // "#65" or "#x41", naming a character that XML allows.
  static bool numericReference(std::string_view ref, char32_t& c) {
    if (ref.size() < 2 || ref[0] != '#') return false;
    ref.remove_prefix(1);
    const bool hex = ref[0] == 'x';
    if (hex) ref.remove_prefix(1);
    if (ref.empty()) return false;
    std::uint32_t value = 0;
    for (char d : ref) {
      int digit;
      if (d >= '0' && d <= '9') digit = d - '0';
      else if (hex && d >= 'a' && d <= 'f') digit = d - 'a' + 10;
      else if (hex && d >= 'A' && d <= 'F') digit = d - 'A' + 10;
      else return false;
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      if (value > 0x10FFFF) return false;
    }
    c = value;
    return isXmlChar(c);
  }

  // Checks that raw is valid UTF-8 made of XML characters; appends it to out
  // if given.
  static bool checked(std::string_view raw, std::string* out) {
    for (std::size_t i = 0; i < raw.size();) {
      // An invalid, overlong or cut sequence decodes to one byte of U+FFFD;
      // a real U+FFFD takes three.
      const Utf8Char c = decodeUtf8(raw, i);
      if ((c.code == kReplacementChar && c.length == 1) || !isXmlChar(c.code)) return false;
      i += c.length;
    }
    if (out) out->append(raw);
    return true;
  }
};

}  // namespace

std::optional<appInfo> readManifest(std::string_view document) {
  return Reader(document).read();
}

}  // namespace krn
