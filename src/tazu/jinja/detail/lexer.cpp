/*
 * Converts template source into a flat token list that ends with an End token. The Lexer
 * constructor first normalises line breaks; run then repeatedly finds the earliest tag start, line
 * comment or line statement, emits the text before it as Data, and hands off to lex_comment,
 * try_raw or lex_tag. lex_tag in turn uses match_end, lex_number and lex_string. All of these
 * methods advance the shared cursor pos_ and line counter line_, and keep line_starting_ current
 * so lstrip_blocks can tell whether a tag opens its line. run moves tokens_ out, so each Lexer is
 * run once, as tokenize does.
 */
#include "tazu/jinja/detail/lexer.hpp"

#include <algorithm>
#include <cctype>

#include "tazu/jinja/detail/text.hpp"
#include "tazu/jinja/errors.hpp"

namespace tazu::jinja::detail {

namespace {

// Matches the space and the ASCII control range tab through carriage return, which includes "\n",
// "\v" and "\f".
bool is_py_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string rstrip_ws(std::string s) {
  // Python's str.rstrip() on the tail; non-ASCII white space is rare in
  // templates and handled through the code point helper.
  std::size_t e = s.size();
  while (e > 0 && is_py_space(s[e - 1])) --e;
  s.resize(e);
  // When the trimmed text ends in a byte of a multi-byte sequence, strip from text.hpp finishes
  // the trimming.
  if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0x80) return strip(s, std::nullopt, false, true);
  return s;
}

enum class Tag { Block, Variable, Comment };

class Lexer {
 public:
  // opt_ is kept by reference, so the options must outlive the Lexer. For example, "a\r\nb\r"
  // becomes "a\nb\n", and then "a\nb" unless keep_trailing_newline is set.
  Lexer(std::string_view source, const EnvironmentOptions& o) : opt_(o) {
    // Normalise line breaks to "\n" and drop one trailing line break.
    src_.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
      if (source[i] == '\r') {
        src_.push_back('\n');
        // Skips the "\n" of a "\r\n" pair so that the pair yields a single "\n".
        if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
      } else {
        src_.push_back(source[i]);
      }
    }
    // Only one line break is dropped, so "x\n\n" becomes "x\n".
    if (!opt_.keep_trailing_newline && !src_.empty() && src_.back() == '\n') src_.pop_back();
    starts_ = {{opt_.comment_start_string, Tag::Comment},
               {opt_.block_start_string, Tag::Block},
               {opt_.variable_start_string, Tag::Variable}};
    // Longest delimiter first, so that at a shared position the longer one is tried first. The
    // sort is stable, so delimiters of equal length keep the order comment, block, variable.
    std::stable_sort(starts_.begin(), starts_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  }

  std::vector<Token> run() {
    while (pos_ < src_.size()) {
      // Earliest start delimiter; at one position the longest wins.
      std::size_t best = std::string::npos;
      Tag tag = Tag::Block;
      std::size_t delim_len = 0;
      for (const auto& [d, t] : starts_) {
        std::size_t p = src_.find(d, pos_);
        // The strict "<" keeps the first entry on a tie, which is the longer delimiter after the
        // sort.
        if (p < best) best = p, tag = t, delim_len = d.size();
      }
      // Line comments and line statements that start before the first tag;
      // a comment wins a tie with a statement.
      std::size_t comment_end = 0, statement_end = 0;
      std::size_t comment = find_line_comment(best, comment_end);
      // A line statement counts only if it starts before both the first tag and the first line
      // comment.
      std::size_t statement = find_line_statement(std::min(best, comment), statement_end);
      if (comment != std::string::npos && (statement == std::string::npos || comment <= statement)) {
        // The blanks before the comment prefix are already excluded from this data, because
        // find_line_comment moved the start back over them.
        emit_data(src_.substr(pos_, comment - pos_));
        line_ += count_lines(pos_, comment);
        std::size_t eol = src_.find('\n', comment_end);
        // Skips to the line's "\n" but not past it, so the line break stays in the next data.
        pos_ = eol == std::string::npos ? src_.size() : eol;
        line_starting_ = false;
        continue;
      }
      if (statement != std::string::npos) {
        emit_data(src_.substr(pos_, statement - pos_));
        line_ += count_lines(pos_, statement_end);
        pos_ = statement_end;
        // pos_ now sits after the prefix; lex_tag in line mode ends the statement at the first
        // newline outside brackets.
        lex_tag(Tag::Block, true);
        continue;
      }
      if (best == std::string::npos) {
        emit_data(src_.substr(pos_));
        pos_ = src_.size();
        break;
      }
      std::string text = src_.substr(pos_, best - pos_);
      std::size_t after = best + delim_len;
      char sign = 0;
      if (after < src_.size() && (src_[after] == '-' || src_[after] == '+')) sign = src_[after];
      // "{{-" would otherwise start a negative number inside a variable tag;
      // the sign belongs to the delimiter whenever it follows directly.
      if (sign == '-') {
        // A "-" sign strips all trailing whitespace, line breaks included. For example, "a\n  "
        // becomes "a".
        text = rstrip_ws(std::move(text));
      } else if (sign != '+' && opt_.lstrip_blocks && tag != Tag::Variable) {
        std::size_t nl = text.rfind('\n');
        std::size_t l_pos = nl == std::string::npos ? 0 : nl + 1;
        // With no "\n" in the text, stripping happens only if the text itself began a line. For
        // example, "  " at the start of the template becomes "".
        if (l_pos > 0 || line_starting_) {
          // Starts false when the text ends right after its newline, since then there is nothing
          // to strip.
          bool only_ws = l_pos < text.size();
          for (std::size_t i = l_pos; i < text.size(); ++i)
            if (!is_py_space(text[i])) only_ws = false;
          if (only_ws) text.resize(l_pos);
        }
      }
      emit_data(std::move(text));
      // Lines are counted before pos_ moves, so the tag's begin token carries the line of its
      // delimiter.
      line_ += count_lines(pos_, best);
      pos_ = after + (sign ? 1 : 0);
      if (tag == Tag::Comment) {
        lex_comment();
      } else if (tag == Tag::Block && try_raw()) {
        // raw block handled
      } else {
        lex_tag(tag);
      }
    }
    tokens_.push_back({TokenType::End, "", line_});
    return std::move(tokens_);
  }

 private:
  int count_lines(std::size_t from, std::size_t to) const {
    return static_cast<int>(std::count(src_.begin() + static_cast<std::ptrdiff_t>(from),
                                       src_.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
  }

  [[noreturn]] void fail(const std::string& msg) const { throw TemplateSyntaxError(msg, line_); }

  static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

  // Start of the first line comment before `limit` (the blanks before its
  // prefix included), with the end of its prefix; npos when there is none.
  std::size_t find_line_comment(std::size_t limit, std::size_t& prefix_end) {
    const std::string& prefix = opt_.line_comment_prefix;
    if (prefix.empty()) return std::string::npos;
    // The next occurrence stays valid until the lexer passes it.
    if (!prefix_searched_ || (next_prefix_ != std::string::npos && next_prefix_ < pos_)) {
      next_prefix_ = src_.find(prefix, pos_);
      prefix_searched_ = true;
    }
    std::size_t q = next_prefix_;
    if (q == std::string::npos) return std::string::npos;
    std::size_t start = q;
    while (start > pos_ && is_blank(src_[start - 1])) --start;
    // The limit is checked against the blank-extended start, not the prefix itself.
    if (start >= limit) return std::string::npos;
    prefix_end = q + prefix.size();
    return start;
  }

  // Start of the first line before `limit` whose text after blanks begins
  // with the line statement prefix, with the end of that prefix.
  std::size_t find_line_statement(std::size_t limit, std::size_t& prefix_end) const {
    const std::string& prefix = opt_.line_statement_prefix;
    if (prefix.empty()) return std::string::npos;
    std::size_t line = pos_;
    // A statement must begin a line; if pos_ is mid-line, the search starts at the next line.
    if (line > 0 && src_[line - 1] != '\n') {
      line = src_.find('\n', pos_);
      if (line == std::string::npos) return std::string::npos;
      ++line;
    }
    while (line < src_.size() && line < limit) {
      std::size_t q = line;
      while (q < src_.size() && (src_[q] == ' ' || src_[q] == '\t' || src_[q] == '\v')) ++q;
      if (src_.compare(q, prefix.size(), prefix) == 0) {
        prefix_end = q + prefix.size();
        return line;
      }
      line = src_.find('\n', line);
      if (line == std::string::npos) return std::string::npos;
      ++line;
    }
    return std::string::npos;
  }

  void emit_data(std::string text) {
    if (text.empty()) return;
    // The substitution changes only token text; line counting always reads src_, which holds plain
    // "\n".
    if (opt_.newline_sequence != "\n") {
      std::string out;
      for (char c : text) {
        if (c == '\n')
          out += opt_.newline_sequence;
        else
          out.push_back(c);
      }
      text = std::move(out);
    }
    tokens_.push_back({TokenType::Data, std::move(text), line_});
  }

  // Consumes an end delimiter at pos_ with its whitespace rules; returns false if none.
  bool match_end(const std::string& end, bool block_like) {
    // With "-" before the end, all following whitespace is consumed and its newlines are counted.
    // line_starting_ becomes true only if the last consumed character is "\n", so "-%}  \n{%"
    // leaves the next tag at a line start.
    if (src_.compare(pos_, 1, "-") == 0 && src_.compare(pos_ + 1, end.size(), end) == 0) {
      std::size_t p = pos_ + 1 + end.size();
      line_ += count_lines(pos_, p);
      std::size_t q = p;
      while (q < src_.size() && is_py_space(src_[q])) ++q;
      line_ += count_lines(p, q);
      pos_ = q;
      line_starting_ = q > 0 && src_[q - 1] == '\n';
      return true;
    }
    // "+" before the end is accepted only for block and comment tags; in a variable tag it would
    // be lexed as an operator.
    if (block_like && src_.compare(pos_, 1, "+") == 0 && src_.compare(pos_ + 1, end.size(), end) == 0) {
      pos_ += 1 + end.size();
      line_starting_ = false;
      return true;
    }
    if (src_.compare(pos_, end.size(), end) == 0) {
      pos_ += end.size();
      line_starting_ = false;
      // trim_blocks removes at most one "\n" after a block or comment end, and that newline counts
      // toward line_.
      if (block_like && opt_.trim_blocks && pos_ < src_.size() && src_[pos_] == '\n') {
        ++pos_;
        ++line_;
        line_starting_ = true;
      }
      return true;
    }
    return false;
  }

  void lex_comment() {
    const std::string& end = opt_.comment_end_string;
    while (pos_ < src_.size()) {
      // Comments are scanned one character at a time until any end form matches; an unterminated
      // comment raises an error with the line where the scan ran out.
      if (match_end(end, true)) return;
      if (src_[pos_] == '\n') ++line_;
      ++pos_;
    }
    fail("Missing end of comment tag");
  }

  // Called with pos_ just past the block start and its sign. On success, the raw body becomes one
  // Data token with no tag tokens.
  bool try_raw() {
    // block start already consumed (with its sign): look for "raw" + end.
    std::size_t p = pos_;
    while (p < src_.size() && is_py_space(src_[p])) ++p;
    if (src_.compare(p, 3, "raw") != 0) return false;
    p += 3;
    // A longer name such as "rawx" is not the raw keyword.
    if (p < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[p])) || src_[p] == '_')) return false;
    while (p < src_.size() && is_py_space(src_[p])) ++p;
    const std::string& end = opt_.block_end_string;
    // Saved so that "{% raw foo %}" can fall back to lex_tag unchanged.
    std::size_t save_pos = pos_;
    int save_line = line_;
    line_ += count_lines(pos_, p);
    pos_ = p;
    bool ok = false;
    // A "-" end on the opening tag drops the whitespace that begins the raw body; a plain end
    // consumes only the delimiter.
    if (src_.compare(pos_, 1, "-") == 0 && src_.compare(pos_ + 1, end.size(), end) == 0) {
      pos_ += 1 + end.size();
      std::size_t q = pos_;
      while (q < src_.size() && is_py_space(src_[q])) ++q;
      line_ += count_lines(pos_, q);
      pos_ = q;
      ok = true;
    } else if (src_.compare(pos_, end.size(), end) == 0) {
      pos_ += end.size();
      ok = true;
    }
    if (!ok) {
      pos_ = save_pos;
      line_ = save_line;
      return false;
    }
    // Find "{%" [-+] ws* "endraw" ws* ("-%}" ws* | "%}").
    const std::string& start = opt_.block_start_string;
    std::size_t search = pos_;
    while (true) {
      std::size_t s = src_.find(start, search);
      if (s == std::string::npos) fail("Missing end of raw directive");
      std::size_t q = s + start.size();
      char sign = 0;
      if (q < src_.size() && (src_[q] == '-' || src_[q] == '+')) sign = src_[q++];
      while (q < src_.size() && is_py_space(src_[q])) ++q;
      // On a block start that is not endraw, the search resumes one character later, so the body
      // may contain other tags.
      if (src_.compare(q, 6, "endraw") != 0) {
        search = s + 1;
        continue;
      }
      q += 6;
      while (q < src_.size() && is_py_space(src_[q])) ++q;
      std::size_t tail_end;
      bool strip_after = false;
      if (src_.compare(q, 1, "-") == 0 && src_.compare(q + 1, end.size(), end) == 0) {
        tail_end = q + 1 + end.size();
        strip_after = true;
      } else if (src_.compare(q, end.size(), end) == 0) {
        tail_end = q + end.size();
        // trim_blocks drops one "\n" after the closing tag, but only after a plain end.
        if (opt_.trim_blocks && tail_end < src_.size() && src_[tail_end] == '\n') ++tail_end;
      } else {
        search = s + 1;
        continue;
      }
      // The body is taken verbatim; only the closing tag's sign and lstrip_blocks change it.
      std::string text = src_.substr(pos_, s - pos_);
      if (sign == '-') {
        text = rstrip_ws(std::move(text));
      } else if (sign != '+' && opt_.lstrip_blocks) {
        std::size_t nl = text.rfind('\n');
        std::size_t l_pos = nl == std::string::npos ? 0 : nl + 1;
        // Unlike run, this path has no line_starting_ check, so a body without "\n" is never
        // lstripped.
        if (l_pos > 0) {
          bool only_ws = true;
          for (std::size_t i = l_pos; i < text.size(); ++i)
            if (!is_py_space(text[i])) only_ws = false;
          if (only_ws) text.resize(l_pos);
        }
      }
      emit_data(std::move(text));
      if (strip_after)
        while (tail_end < src_.size() && is_py_space(src_[tail_end])) ++tail_end;
      line_ += count_lines(pos_, tail_end);
      // Records whether the text after the raw block starts a line, for the next tag's
      // lstrip_blocks.
      line_starting_ = tail_end > 0 && src_[tail_end - 1] == '\n';
      pos_ = tail_end;
      return true;
    }
  }

  // A tag's tokens up to its end delimiter, or, for a line statement
  // (`line`), up to the end of its line outside brackets.
  void lex_tag(Tag tag, bool line = false) {
    bool block = tag == Tag::Block;
    const std::string& end = block ? opt_.block_end_string : opt_.variable_end_string;
    tokens_.push_back({block ? TokenType::BlockBegin : TokenType::VariableBegin, "", line_});
    // A stack of open brackets. End delimiters are sought only when it is empty, so in "{{ {'a':
    // {}} }}" the inner "}}" lexes as two "}" operators.
    std::vector<char> balance;
    while (true) {
      // Inside brackets a newline is plain whitespace, so a line statement can span lines by
      // leaving a bracket open.
      if (line && balance.empty() && (pos_ >= src_.size() || src_[pos_] == '\n')) {
        tokens_.push_back({TokenType::BlockEnd, "", line_});
        if (pos_ < src_.size()) ++pos_, ++line_;
        line_starting_ = true;
        return;
      }
      if (pos_ >= src_.size()) fail(block ? "Unexpected end of template. Expected end of block tag."
                                          : "Unexpected end of template. Expected end of print statement.");
      if (balance.empty() && !line) {
        // The end token takes the delimiter's line, before match_end counts newlines in the
        // whitespace it trims.
        int line_before = line_;
        if (match_end(end, block)) {
          tokens_.push_back({block ? TokenType::BlockEnd : TokenType::VariableEnd, "", line_before});
          return;
        }
      }
      char c = src_[pos_];
      if (is_py_space(c)) {
        if (c == '\n') ++line_;
        ++pos_;
        continue;
      }
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        std::size_t s = pos_;
        while (pos_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_'))
          ++pos_;
        tokens_.push_back({TokenType::Name, src_.substr(s, pos_ - s), line_});
        continue;
      }
      if (std::isdigit(static_cast<unsigned char>(c))) {
        lex_number();
        continue;
      }
      if (c == '\'' || c == '"') {
        lex_string(c);
        continue;
      }
      // Two-character operators are tried first, so "//" is not lexed as two "/".
      static const char* two[] = {"//", "**", "==", "!=", "<=", ">="};
      bool matched = false;
      for (const char* op : two) {
        if (src_.compare(pos_, 2, op) == 0) {
          tokens_.push_back({TokenType::Operator, op, line_});
          pos_ += 2;
          matched = true;
          break;
        }
      }
      if (matched) continue;
      static const std::string singles = "+-/*%~[](){}.:,|=<>;";
      if (singles.find(c) != std::string::npos) {
        if (c == '(' || c == '[' || c == '{') {
          balance.push_back(c);
        } else if (c == ')' || c == ']' || c == '}') {
          char open = c == ')' ? '(' : c == ']' ? '[' : '{';
          // A closing bracket must match the top of the stack; an unmatched or mismatched one
          // raises an error.
          if (balance.empty()) fail(std::string("unexpected '") + c + "'");
          if (balance.back() != open)
            fail(std::string("unexpected '") + c + "', expected '" +
                 (balance.back() == '(' ? ")" : balance.back() == '[' ? "]" : "}") + "'");
          balance.pop_back();
        }
        tokens_.push_back({TokenType::Operator, std::string(1, c), line_});
        ++pos_;
        continue;
      }
      // The reported position is a byte offset into the normalised source.
      fail(std::string("unexpected char ") + repr_string(std::string(1, c)) + " at " + std::to_string(pos_));
    }
  }

  void lex_number() {
    std::size_t s = pos_;
    // "_" is accepted only between digits, never first and never doubled. For example, "1_000"
    // reads fully, while "1__0" stops at the first "_".
    auto digits = [&] {
      std::size_t start = pos_;
      while (pos_ < src_.size() && (std::isdigit(static_cast<unsigned char>(src_[pos_])) ||
                                    (src_[pos_] == '_' && pos_ > start && pos_ + 1 < src_.size() &&
                                     std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))))
        ++pos_;
    };
    digits();
    bool is_float = false;
    // A number right after "." skips the fraction and exponent parts, so "x.0.1" lexes as x, ".",
    // 0, ".", 1.
    bool after_dot = s > 0 && src_[s - 1] == '.';
    if (!after_dot) {
      // A digit must follow the ".", so "1." stays an Integer followed by a "." operator.
      if (pos_ + 1 < src_.size() && src_[pos_] == '.' && std::isdigit(static_cast<unsigned char>(src_[pos_ + 1]))) {
        ++pos_;
        digits();
        is_float = true;
      }
      if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
        std::size_t q = pos_ + 1;
        if (q < src_.size() && (src_[q] == '+' || src_[q] == '-')) ++q;
        // An exponent needs a digit after its optional sign; otherwise "1e" lexes as Integer 1
        // followed by Name "e".
        if (q < src_.size() && std::isdigit(static_cast<unsigned char>(src_[q]))) {
          pos_ = q;
          digits();
          is_float = true;
        }
      }
    }
    std::string text;
    for (std::size_t i = s; i < pos_; ++i)
      if (src_[i] != '_') text.push_back(src_[i]);
    tokens_.push_back({is_float ? TokenType::Float : TokenType::Integer, std::move(text), line_});
  }

  void lex_string(char quote) {
    // The String token takes the line where the string opened, even if it spans lines.
    int start_line = line_;
    std::size_t p = pos_ + 1;
    std::string out;
    while (true) {
      if (p >= src_.size()) fail("unexpected end of string");
      char c = src_[p];
      if (c == quote) break;
      if (c == '\n') ++line_;
      if (c != '\\') {
        out.push_back(c);
        ++p;
        continue;
      }
      if (p + 1 >= src_.size()) fail("unexpected end of string");
      char e = src_[p + 1];
      p += 2;
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '\\': out.push_back('\\'); break;
        case '\'': out.push_back('\''); break;
        case '"': out.push_back('"'); break;
        case 'a': out.push_back('\a'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'v': out.push_back('\v'); break;
        // A backslash before a newline is a line continuation: nothing is appended, but the line
        // is still counted.
        case '\n': ++line_; break;
        case 'x':
        case 'u':
        case 'U': {
          std::size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
          if (p + n > src_.size()) fail("truncated escape in string");
          auto v = parse_int(std::string_view(src_).substr(p, n), 16);
          bool hex = true;
          for (std::size_t k = 0; k < n; ++k)
            if (!std::isxdigit(static_cast<unsigned char>(src_[p + k]))) hex = false;
          // All n characters must be hex digits as well as parsing, and the value must not exceed
          // 0x10FFFF.
          if (!v || !hex || *v > 0x10FFFF) fail("invalid escape in string");
          append_utf8(out, static_cast<char32_t>(*v));
          p += n;
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            int v = e - '0';
            // Up to three octal digits in all, so "\101" gives 65 ("A"); the largest value,
            // "\777", is 511.
            for (int k = 0; k < 2 && p < src_.size() && src_[p] >= '0' && src_[p] <= '7'; ++k) v = v * 8 + (src_[p++] - '0');
            append_utf8(out, static_cast<char32_t>(v));
          } else {
            // Unknown escapes are kept as written, so "\d" stays a backslash followed by "d".
            out.push_back('\\');
            out.push_back(e);
          }
      }
    }
    pos_ = p + 1;
    // newline_sequence also replaces newlines in the decoded text, including those that came from
    // "\n" escapes.
    if (opt_.newline_sequence != "\n") {
      std::string t;
      for (char c : out) {
        if (c == '\n')
          t += opt_.newline_sequence;
        else
          t.push_back(c);
      }
      out = std::move(t);
    }
    tokens_.push_back({TokenType::String, std::move(out), start_line});
  }

  const EnvironmentOptions& opt_;
  std::string src_;
  std::vector<std::pair<std::string, Tag>> starts_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  int line_ = 1;
  // True when pos_ sits at the start of a line, which lets lstrip_blocks strip text that has no
  // "\n".
  bool line_starting_ = true;
  // Cache state for find_line_comment, so the source is not searched again for each tag.
  bool prefix_searched_ = false;
  std::size_t next_prefix_ = std::string::npos;  // next line comment prefix at or after pos_
};

}  // namespace

std::vector<Token> tokenize(std::string_view source, const EnvironmentOptions& options) {
  // A fresh Lexer per call, because run empties tokens_ when it returns them.
  return Lexer(source, options).run();
}

}  // namespace tazu::jinja::detail
