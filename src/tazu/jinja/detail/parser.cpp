/*
 * Turns template source into a Program: a tree of statement and expression nodes, plus the name
 * and first line of each filter and test the template uses. A Parser walks the token list with one
 * forward cursor. Statement parsers recurse through parse_body, which stops at a given set of
 * end-tag names and leaves the cursor on that name for the caller to consume. Expressions are
 * parsed by recursive descent, one method per precedence level. Two limits bound the work: Guard
 * counts recursion depth against kMaxNesting, and each expression node records its height, checked
 * against kMaxTreeDepth.
 */
#include "tazu/jinja/detail/parser.hpp"

#include <algorithm>
#include <initializer_list>
#include <map>

#include "tazu/jinja/detail/lexer.hpp"
#include "tazu/jinja/detail/text.hpp"
#include "tazu/jinja/errors.hpp"

namespace tazu::jinja::detail {

namespace {

// Guard raises once nesting_ passes this; each parse_body, parse_expression, parse_unary, nested
// `not` and bare test argument adds one level while it runs.
constexpr int kMaxNesting = 256;      // recursion depth of the parser
// A node's depth is one more than its deepest child, e.g. children of depth 2 and 5 give 6; finish
// and the nodes that compute depth themselves (compare, call, filter, test) raise past this.
constexpr int kMaxTreeDepth = 512;    // height of any expression tree

class Parser {
 public:
  // The cursor never moves past the last token, so the parsing loops rely on that token being End
  // to stop.
  Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  // parse_body with no end names returns only at End; an end tag such as endfor met at top level
  // reaches parse_statement and is reported as unknown.
  std::shared_ptr<Program> run() {
    auto program = std::make_shared<Program>();
    program->body = parse_body({});
    if (cur().type != TokenType::End) fail_unexpected();
    // filters_ and tests_ are std::map, so each name appears once, sorted, with the line of its
    // first use.
    program->filters.assign(filters_.begin(), filters_.end());
    program->tests.assign(tests_.begin(), tests_.end());
    return program;
  }

 private:
  // ---- token helpers
  const Token& cur() const { return t_[pos_]; }
  // Clamped to the last token, so looking ahead near the end yields the final token instead of
  // reading past the vector.
  const Token& peek(std::size_t n = 1) const { return t_[std::min(pos_ + n, t_.size() - 1)]; }
  void advance() {
    if (pos_ + 1 < t_.size()) ++pos_;
  }
  bool is_op(std::string_view op) const { return cur().type == TokenType::Operator && cur().value == op; }
  bool is_name(std::string_view n) const { return cur().type == TokenType::Name && cur().value == n; }
  bool skip_op(std::string_view op) {
    if (!is_op(op)) return false;
    advance();
    return true;
  }
  bool skip_name(std::string_view n) {
    if (!is_name(n)) return false;
    advance();
    return true;
  }
  // A negative line means the current token's line.
  [[noreturn]] void fail(const std::string& msg, int line = -1) const {
    throw TemplateSyntaxError(msg, line < 0 ? cur().line : line);
  }
  // Wording for error messages, e.g. a Name token "for" reads as 'for'.
  static std::string describe(const Token& t) {
    switch (t.type) {
      case TokenType::Data: return "template data";
      case TokenType::VariableBegin: return "begin of print statement";
      case TokenType::VariableEnd: return "end of print statement";
      case TokenType::BlockBegin: return "begin of statement block";
      case TokenType::BlockEnd: return "end of statement block";
      case TokenType::Name: return "'" + t.value + "'";
      case TokenType::String: return "string";
      case TokenType::Integer: return "integer";
      case TokenType::Float: return "float";
      case TokenType::Operator: return "'" + t.value + "'";
      case TokenType::End: return "end of template";
    }
    return "token";
  }
  [[noreturn]] void fail_unexpected() const { fail("unexpected " + describe(cur())); }
  void expect_op(std::string_view op) {
    if (!skip_op(op)) fail("expected token '" + std::string(op) + "', got " + describe(cur()));
  }
  // The name is copied before advancing because cur() then refers to the next token.
  std::string expect_name() {
    if (cur().type != TokenType::Name) fail("expected token 'name', got " + describe(cur()));
    std::string n = cur().value;
    advance();
    return n;
  }
  void expect_block_end() {
    if (cur().type != TokenType::BlockEnd) fail("expected token 'end of statement block', got " + describe(cur()));
    advance();
  }
  // The end of a tag that opens a body; a colon may come first, as line
  // statements write it ("# for item in items:").
  void expect_body_start() {
    if (is_op(":")) advance();
    expect_block_end();
  }

  // Counts depth on construction and undoes it in the destructor, so the count also drops while an
  // exception unwinds.
  struct Guard {
    Parser& p;
    explicit Guard(Parser& parser) : p(parser) {
      if (++p.nesting_ > kMaxNesting) p.fail("template is nested too deeply");
    }
    ~Guard() { --p.nesting_; }
  };

  template <class T>
  std::unique_ptr<T> node(int line) {
    auto n = std::make_unique<T>();
    n->line = line;
    return n;
  }
  // Null children, such as a missing else branch or slice bound, are skipped when taking the
  // maximum.
  ExprPtr finish(ExprPtr e, std::initializer_list<const Expr*> children) {
    int d = 0;
    for (const Expr* c : children)
      if (c) d = std::max(d, c->depth);
    e->depth = d + 1;
    if (e->depth > kMaxTreeDepth) fail("expression is nested too deeply", e->line);
    return e;
  }
  // Highest depth among positional, keyword, *args and **kwargs expressions; 0 for a call with no
  // arguments.
  int args_depth(const CallArgs& a) const {
    int d = 0;
    for (const auto& x : a.args) d = std::max(d, x->depth);
    for (const auto& x : a.kwargs) d = std::max(d, x.second->depth);
    if (a.dyn_args) d = std::max(d, a.dyn_args->depth);
    if (a.dyn_kwargs) d = std::max(d, a.dyn_kwargs->depth);
    return d;
  }

  // Flags every enclosing macro or call block, not only the innermost, e.g. varargs read inside a
  // call block nested in macro m marks both the caller definition and m.
  void note_name(const std::string& n) {
    for (auto* m : macro_stack_) {
      if (n == "caller") m->uses_caller = true;
      if (n == "varargs") m->uses_varargs = true;
      if (n == "kwargs") m->uses_kwargs = true;
    }
  }

  // ---- statements
  // Parses until a block tag whose first name is in `ends` (left unconsumed,
  // positioned at that name) or the end of the template.
  Body parse_body(std::initializer_list<std::string_view> ends) {
    // Each nested block body counts one nesting level.
    Guard g(*this);
    Body body;
    while (true) {
      const Token& tk = cur();
      // With end names pending, the message lists them, e.g. {"elif","else","endif"} gives 'elif'
      // or 'else' or 'endif', and names the innermost open block and its line.
      if (tk.type == TokenType::End) {
        if (ends.size() == 0) return body;
        std::string names;
        for (auto e : ends) names += (names.empty() ? "'" : " or '") + std::string(e) + "'";
        fail("Unexpected end of template. Jinja was looking for the following tags: " + names +
                 ". The innermost block that needs to be closed is '" + open_blocks_.back().first + "'.",
             open_blocks_.back().second);
      }
      if (tk.type == TokenType::Data) {
        auto d = node<DataStmt>(tk.line);
        d->text = tk.value;
        advance();
        body.push_back(std::move(d));
      } else if (tk.type == TokenType::VariableBegin) {
        int line = tk.line;
        advance();
        auto p = node<PrintStmt>(line);
        p->expr = parse_tuple(true, {});
        if (cur().type != TokenType::VariableEnd) fail("expected token 'end of print statement', got " + describe(cur()));
        advance();
        body.push_back(std::move(p));
      } else if (tk.type == TokenType::BlockBegin) {
        // Once past the opening delimiter, a matching end name returns with the cursor on that
        // name; the caller then uses skip_name or expect_end_tag to consume it.
        advance();
        if (cur().type == TokenType::Name) {
          for (auto e : ends)
            if (cur().value == e) return body;
        }
        body.push_back(parse_statement());
      } else {
        fail_unexpected();
      }
    }
  }

  // The cursor is on the tag name; most tag parsers advance over it, while parse_load reads it as
  // the tag kind and the filter chain steps over "filter" itself.
  StmtPtr parse_statement() {
    if (cur().type != TokenType::Name) fail("tag name expected");
    const std::string tag = cur().value;
    int line = cur().line;
    if (tag == "if") return parse_if(line);
    if (tag == "for") return parse_for(line);
    if (tag == "set") return parse_set(line);
    if (tag == "macro") return parse_macro(line);
    if (tag == "call") return parse_call_block(line);
    if (tag == "filter") return parse_filter_block(line);
    if (tag == "with") return parse_with(line);
    if (tag == "block") return parse_block(line);
    if (tag == "extends" || tag == "include" || tag == "import" || tag == "from") return parse_load(line);
    // End tags, elif and else reach this point only when no enclosing parse_body is waiting for
    // them, so they are reported like any unknown tag.
    if (tag.rfind("end", 0) == 0 || tag == "elif" || tag == "else")
      fail("Encountered unknown tag '" + tag + "'.");
    fail("Encountered unknown tag '" + tag + "'.");
  }

  // Consumes the end tag's name, which parse_body has already matched, then the closing delimiter.
  void expect_end_tag(const char* name) {
    // positioned at the end tag's name
    advance();
    (void)name;
    expect_block_end();
  }

  // Branches keep (condition, body) pairs in source order. The test is parsed without inline
  // if-else, so a stray `if` after it fails at expect_body_start.
  StmtPtr parse_if(int line) {
    advance();
    auto s = node<IfStmt>(line);
    open_blocks_.emplace_back("if", line);
    ExprPtr cond = parse_tuple(false, {});
    expect_body_start();
    while (true) {
      Body b = parse_body({"elif", "else", "endif"});
      s->branches.emplace_back(std::move(cond), std::move(b));
      if (skip_name("elif")) {
        cond = parse_tuple(false, {});
        expect_body_start();
        continue;
      }
      // After else only endif may follow, so a later elif is reported by parse_body as an
      // unexpected end or an unknown tag.
      if (skip_name("else")) {
        expect_body_start();
        s->otherwise = parse_body({"endif"});
      }
      break;
    }
    expect_end_tag("endif");
    open_blocks_.pop_back();
    return s;
  }

  // Reads an assignment target: a name, a comma list, a parenthesised list, or, when allowed,
  // `ns.attr`. For example `a, b` gives names {a, b} with unpack set, and `(a)` gives {a} with
  // unpack set.
  Target parse_target(bool allow_namespace, std::initializer_list<std::string_view> end_names) {
    Target t;
    bool paren = skip_op("(");
    // The namespace form needs a name directly followed by '.', and takes exactly one attribute
    // level.
    if (allow_namespace && !paren && cur().type == TokenType::Name && peek().type == TokenType::Operator &&
        peek().value == ".") {
      t.names.push_back(expect_name());
      advance();
      t.attribute = expect_name();
      return t;
    }
    while (true) {
      std::string n = expect_name();
      // Constant names cannot be targets in either spelling.
      if (n == "true" || n == "false" || n == "none" || n == "True" || n == "False" || n == "None")
        fail("Can't assign to '" + n + "'");
      t.names.push_back(std::move(n));
      if (!skip_op(",")) break;
      t.unpack = true;
      if (paren && is_op(")")) break;
      // After a comma the list stops at a non-name or at an end name, so `for x, in items` yields
      // one name with unpack set.
      bool at_end = cur().type != TokenType::Name;
      for (auto e : end_names)
        if (is_name(e)) at_end = true;
      if (at_end) break;
    }
    if (paren) {
      expect_op(")");
      t.unpack = true;
    }
    return t;
  }

  // The iterable is parsed without inline if-else, so in `for x in items if x.ok` the `if` ends
  // the iterable and starts the loop filter; that filter must come before `recursive`.
  StmtPtr parse_for(int line) {
    advance();
    auto s = node<ForStmt>(line);
    open_blocks_.emplace_back("for", line);
    s->target = parse_target(false, {"in"});
    if (!skip_name("in")) fail("expected token 'in', got " + describe(cur()));
    s->iter = parse_tuple(false, {"recursive"});
    if (skip_name("if")) s->condition = parse_expression(true);
    s->recursive = skip_name("recursive");
    expect_body_start();
    s->body = parse_body({"endfor", "else"});
    if (skip_name("else")) {
      expect_body_start();
      s->otherwise = parse_body({"endfor"});
    }
    expect_end_tag("endfor");
    open_blocks_.pop_back();
    return s;
  }

  // `set t = expr` makes a SetStmt; without '=' the tag opens a block whose body is captured, with
  // an optional filter chain after the target.
  StmtPtr parse_set(int line) {
    advance();
    // Allows `ns.attr` targets here, unlike for and with.
    Target t = parse_target(true, {});
    if (skip_op("=")) {
      auto s = node<SetStmt>(line);
      s->target = std::move(t);
      s->value = parse_tuple(true, {});
      expect_block_end();
      return s;
    }
    auto s = node<SetBlockStmt>(line);
    s->target = std::move(t);
    // The chain is built with no input expression.
    if (is_op("|")) s->filter = parse_filter_chain(nullptr);
    expect_body_start();
    open_blocks_.emplace_back("set", line);
    s->body = parse_body({"endset"});
    expect_end_tag("endset");
    open_blocks_.pop_back();
    return s;
  }

  // Accepts a trailing comma: in `(a, b,)` the loop sees ',' then ')' and stops. Defaults are full
  // expressions, inline if-else included.
  void parse_signature(MacroDef& def) {
    expect_op("(");
    while (!is_op(")")) {
      if (!def.params.empty()) expect_op(",");
      if (is_op(")")) break;
      std::string n = expect_name();
      ExprPtr dflt;
      if (skip_op("=")) dflt = parse_expression(true);
      def.params.emplace_back(std::move(n), std::move(dflt));
    }
    expect_op(")");
  }

  // macro_stack_ holds the definition while its body is parsed, so note_name can flag caller,
  // varargs and kwargs use on it.
  StmtPtr parse_macro(int line) {
    advance();
    auto def = std::make_shared<MacroDef>();
    def->line = line;
    def->name = expect_name();
    parse_signature(*def);
    expect_body_start();
    open_blocks_.emplace_back("macro", line);
    macro_stack_.push_back(def.get());
    def->body = parse_body({"endmacro"});
    macro_stack_.pop_back();
    expect_end_tag("endmacro");
    open_blocks_.pop_back();
    auto s = node<MacroStmt>(line);
    s->def = std::move(def);
    return s;
  }

  // The caller's own parameters come before the call, as in `call(item) list(items)`. The call is
  // checked for kind Call, so `x() | f`, which yields a filter node, is rejected.
  StmtPtr parse_call_block(int line) {
    advance();
    auto def = std::make_shared<MacroDef>();
    def->line = line;
    def->name = "caller";
    if (is_op("(")) parse_signature(*def);
    auto s = node<CallBlockStmt>(line);
    s->call = parse_expression(true);
    if (s->call->kind != ExprKind::Call) fail("expected call", line);
    expect_body_start();
    open_blocks_.emplace_back("call", line);
    // The caller definition joins macro_stack_ for its body, so names used there flag it and every
    // enclosing macro.
    macro_stack_.push_back(def.get());
    def->body = parse_body({"endcall"});
    macro_stack_.pop_back();
    expect_end_tag("endcall");
    open_blocks_.pop_back();
    s->caller = std::move(def);
    return s;
  }

  StmtPtr parse_filter_block(int line) {
    auto s = node<FilterBlockStmt>(line);
    // the tag name "filter" stands where a pipe would
    s->filter = parse_filter_chain(nullptr, true);
    expect_body_start();
    open_blocks_.emplace_back("filter", line);
    s->body = parse_body({"endfilter"});
    expect_end_tag("endfilter");
    open_blocks_.pop_back();
    return s;
  }

  // `scoped` and `required` may appear in any order or repeat; they are consumed and not stored on
  // the node.
  StmtPtr parse_block(int line) {
    advance();
    auto s = node<BlockStmt>(line);
    s->name = expect_name();
    while (skip_name("scoped") || skip_name("required")) {
    }
    expect_body_start();
    open_blocks_.emplace_back("block", line);
    s->body = parse_body({"endblock"});
    // Steps over "endblock"; an optional name after it must equal the block's, e.g. `{% endblock
    // content %}` closes block content.
    advance();
    if (cur().type == TokenType::Name) {
      if (cur().value != s->name) fail("mismatching name of endblock: '" + cur().value + "'");
      advance();
    }
    expect_block_end();
    open_blocks_.pop_back();
    return s;
  }

  // The node keeps only the tag and the source expression; alias names, import lists and modifiers
  // are consumed without being stored.
  StmtPtr parse_load(int line) {
    auto s = node<LoadStmt>(line);
    s->tag = cur().value;
    advance();
    s->source = parse_expression(true);
    if (s->tag == "include") {
      // `ignore` alone is an error; `ignore missing` or neither is accepted.
      if (skip_name("ignore") && !skip_name("missing")) fail("expected 'missing' after 'ignore'");
    } else if (s->tag == "import") {
      if (!skip_name("as")) fail("expected token 'as', got " + describe(cur()));
      expect_name();
    } else if (s->tag == "from") {
      if (!skip_name("import")) fail("expected token 'import', got " + describe(cur()));
      do {
        expect_name();
        if (skip_name("as")) expect_name();
      } while (skip_op(","));
    }
    // Both words are needed; `with` followed by anything but `context` is left for
    // expect_block_end to reject.
    if ((is_name("with") || is_name("without")) && peek().type == TokenType::Name && peek().value == "context") {
      advance();
      advance();
    }
    expect_block_end();
    return s;
  }

  // Zero or more comma-separated `target = expr` pairs; each value is one expression, not a tuple,
  // and `{% with %}` alone is accepted.
  StmtPtr parse_with(int line) {
    advance();
    auto s = node<WithStmt>(line);
    while (cur().type != TokenType::BlockEnd) {
      if (!s->assignments.empty()) expect_op(",");
      Target t = parse_target(false, {});
      expect_op("=");
      s->assignments.emplace_back(std::move(t), parse_expression(true));
    }
    expect_body_start();
    open_blocks_.emplace_back("with", line);
    s->body = parse_body({"endwith"});
    expect_end_tag("endwith");
    open_blocks_.pop_back();
    return s;
  }

  // ---- expressions
  ExprPtr parse_tuple(bool with_condexpr, std::initializer_list<std::string_view> extra_end,
                      bool explicit_parens = false) {
    // A comma makes a tuple: `a` returns a itself, `a,` a one-item tuple. An empty list is allowed
    // only with explicit parentheses, so `()` is the empty tuple while `{{ }}` fails.
    int line = cur().line;
    std::vector<ExprPtr> items;
    bool is_tuple = false;
    while (true) {
      if (!items.empty()) {
        if (!skip_op(",")) break;
        is_tuple = true;
      }
      // end of the tuple?
      const Token& tk = cur();
      // Besides the closing delimiters, ')' and the caller's extra end names end the list, which
      // lets a trailing comma stand before them.
      bool at_end = tk.type == TokenType::VariableEnd || tk.type == TokenType::BlockEnd ||
                    tk.type == TokenType::End || (tk.type == TokenType::Operator && tk.value == ")");
      for (auto e : extra_end)
        if (is_name(e)) at_end = true;
      if (at_end) {
        if (items.empty() && !explicit_parens) fail("Expected an expression, got " + describe(tk));
        break;
      }
      items.push_back(parse_expression(with_condexpr));
    }
    if (!is_tuple) {
      if (!items.empty()) return std::move(items.front());
      // "()" is the empty tuple
    }
    auto t = node<SeqExpr>(line);
    t->kind = ExprKind::Tuple;
    int d = 0;
    for (auto& i : items) d = std::max(d, i->depth);
    t->items = std::move(items);
    t->depth = d + 1;
    return t;
  }

  // Every full expression counts one nesting level, bounding recursion through brackets, arguments
  // and nested conditionals.
  ExprPtr parse_expression(bool with_condexpr) {
    Guard g(*this);
    return with_condexpr ? parse_condexpr() : parse_or();
  }

  // `a if b else c`; else is optional and leaves otherwise null. The else branch recurses, so `x
  // if y else z if w else v` nests to the right.
  ExprPtr parse_condexpr() {
    int line = cur().line;
    ExprPtr e = parse_or();
    while (skip_name("if")) {
      auto c = node<CondExpr>(line);
      c->test = parse_or();
      if (skip_name("else")) c->otherwise = parse_condexpr();
      c->then = std::move(e);
      // Child pointers are taken before c is moved into finish, since the order in which function
      // arguments are evaluated is unspecified.
      const Expr *a = c->test.get(), *b = c->then.get(), *o = c->otherwise.get();
      e = finish(std::move(c), {a, b, o});
    }
    return e;
  }

  ExprPtr binary(BinaryOp op, ExprPtr l, ExprPtr r, int line) {
    auto b = node<BinaryExpr>(line);
    b->op = op;
    const Expr *x = l.get(), *y = r.get();
    b->left = std::move(l);
    b->right = std::move(r);
    return finish(std::move(b), {x, y});
  }

  // Left-associative: `a or b or c` becomes Or(Or(a, b), c).
  ExprPtr parse_or() {
    ExprPtr l = parse_and();
    while (is_name("or")) {
      int line = cur().line;
      advance();
      l = binary(BinaryOp::Or, std::move(l), parse_and(), line);
    }
    return l;
  }
  ExprPtr parse_and() {
    ExprPtr l = parse_not();
    while (is_name("and")) {
      int line = cur().line;
      advance();
      l = binary(BinaryOp::And, std::move(l), parse_not(), line);
    }
    return l;
  }
  // `not` binds looser than comparisons, so `not a == b` is Not(a == b); the Guard bounds long
  // `not not ...` chains.
  ExprPtr parse_not() {
    if (is_name("not")) {
      Guard g(*this);
      int line = cur().line;
      advance();
      auto u = node<UnaryExpr>(line);
      u->op = UnaryOp::Not;
      u->operand = parse_not();
      const Expr* o = u->operand.get();
      return finish(std::move(u), {o});
    }
    return parse_compare();
  }
  // A chain is stored flat: `a < b < c` gives first a and rest [(Lt, b), (Lt, c)].
  ExprPtr parse_compare() {
    int line = cur().line;
    ExprPtr first = parse_math1();
    std::vector<std::pair<CompareOp, ExprPtr>> rest;
    while (true) {
      CompareOp op;
      if (is_op("==")) op = CompareOp::Eq;
      else if (is_op("!=")) op = CompareOp::Ne;
      else if (is_op("<")) op = CompareOp::Lt;
      else if (is_op("<=")) op = CompareOp::Le;
      else if (is_op(">")) op = CompareOp::Gt;
      else if (is_op(">=")) op = CompareOp::Ge;
      else if (is_name("in")) op = CompareOp::In;
      else if (is_name("not") && peek().type == TokenType::Name && peek().value == "in") {
        // Steps over "not"; the shared advance below then steps over "in".
        advance();
        op = CompareOp::NotIn;
      } else break;
      advance();
      rest.emplace_back(op, parse_math1());
    }
    if (rest.empty()) return first;
    auto c = node<CompareExpr>(line);
    int d = first->depth;
    for (auto& r : rest) d = std::max(d, r.second->depth);
    c->first = std::move(first);
    c->rest = std::move(rest);
    c->depth = d + 1;
    if (c->depth > kMaxTreeDepth) fail("expression is nested too deeply", line);
    return c;
  }
  // Calls parse_concat for its operands, so `~` binds tighter than + and -: `a + b ~ c` is a + (b
  // ~ c).
  ExprPtr parse_math1() {
    ExprPtr l = parse_concat();
    while (is_op("+") || is_op("-")) {
      BinaryOp op = is_op("+") ? BinaryOp::Add : BinaryOp::Sub;
      int line = cur().line;
      advance();
      l = binary(op, std::move(l), parse_concat(), line);
    }
    return l;
  }
  // Items are stored flat: `a ~ b ~ c` gives one node with three items.
  ExprPtr parse_concat() {
    int line = cur().line;
    ExprPtr first = parse_math2();
    if (!is_op("~")) return first;
    auto c = node<ConcatExpr>(line);
    int d = first->depth;
    c->items.push_back(std::move(first));
    while (skip_op("~")) {
      c->items.push_back(parse_math2());
      d = std::max(d, c->items.back()->depth);
    }
    c->depth = d + 1;
    return c;
  }
  // Left-associative: `a / b * c` is (a / b) * c.
  ExprPtr parse_math2() {
    ExprPtr l = parse_pow();
    while (is_op("*") || is_op("/") || is_op("//") || is_op("%")) {
      BinaryOp op = is_op("*") ? BinaryOp::Mul : is_op("/") ? BinaryOp::Div : is_op("//") ? BinaryOp::FloorDiv : BinaryOp::Mod;
      int line = cur().line;
      advance();
      l = binary(op, std::move(l), parse_pow(), line);
    }
    return l;
  }
  // Also left-associative, so `2 ** 3 ** 2` groups as (2 ** 3) ** 2. Operands take filters, so `x
  // ** y|abs` is x ** (y|abs).
  ExprPtr parse_pow() {
    ExprPtr l = parse_unary(true);
    while (is_op("**")) {
      int line = cur().line;
      advance();
      l = binary(BinaryOp::Pow, std::move(l), parse_unary(true), line);
    }
    return l;
  }
  // The operand of a sign is parsed without filters, and filters then apply to the signed result:
  // `-x|abs` becomes abs applied to Neg(x).
  ExprPtr parse_unary(bool with_filter) {
    Guard g(*this);
    int line = cur().line;
    ExprPtr n;
    if (is_op("-") || is_op("+")) {
      auto u = node<UnaryExpr>(line);
      u->op = is_op("-") ? UnaryOp::Neg : UnaryOp::Pos;
      advance();
      u->operand = parse_unary(false);
      const Expr* o = u->operand.get();
      n = finish(std::move(u), {o});
    } else {
      n = parse_primary();
    }
    n = parse_postfix(std::move(n));
    if (with_filter) n = parse_filter_expr(std::move(n));
    return n;
  }

  ExprPtr parse_primary() {
    const Token& tk = cur();
    int line = tk.line;
    // Both spellings of true, false and none become literals; any other name is a variable
    // reference.
    if (tk.type == TokenType::Name) {
      auto lit = [&](Value v) {
        auto l = node<LiteralExpr>(line);
        l->value = std::move(v);
        advance();
        return ExprPtr(std::move(l));
      };
      if (tk.value == "true" || tk.value == "True") return lit(Value(true));
      if (tk.value == "false" || tk.value == "False") return lit(Value(false));
      if (tk.value == "none" || tk.value == "None") return lit(Value(nullptr));
      auto n = node<NameExpr>(line);
      n->name = tk.value;
      note_name(n->name);
      advance();
      return n;
    }
    // Adjacent string tokens join into one literal: "a" "b" gives "ab".
    if (tk.type == TokenType::String) {
      std::string s;
      while (cur().type == TokenType::String) {
        s += cur().value;
        advance();
      }
      auto l = node<LiteralExpr>(line);
      l->value = Value(std::move(s));
      return l;
    }
    if (tk.type == TokenType::Integer) {
      auto v = parse_int(tk.value);
      if (!v) fail("integer literal out of range");
      auto l = node<LiteralExpr>(line);
      l->value = Value(*v);
      advance();
      return l;
    }
    if (tk.type == TokenType::Float) {
      auto v = parse_float(tk.value);
      auto l = node<LiteralExpr>(line);
      l->value = Value(v ? *v : 0.0);
      advance();
      return l;
    }
    // Parentheses permit the empty tuple, and `(a)` returns a itself without a wrapper node.
    if (skip_op("(")) {
      ExprPtr e = parse_tuple(true, {}, true);
      expect_op(")");
      return e;
    }
    // A trailing comma is allowed, as in `[1, 2,]`.
    if (skip_op("[")) {
      auto l = node<SeqExpr>(line);
      l->kind = ExprKind::List;
      int d = 0;
      while (!is_op("]")) {
        if (!l->items.empty()) expect_op(",");
        if (is_op("]")) break;
        l->items.push_back(parse_expression(true));
        d = std::max(d, l->items.back()->depth);
      }
      expect_op("]");
      l->depth = d + 1;
      return l;
    }
    // Keys and values are full expressions; trailing comma allowed, e.g. `{'a': 1,}`.
    if (skip_op("{")) {
      auto m = node<DictExpr>(line);
      int d = 0;
      while (!is_op("}")) {
        if (!m->items.empty()) expect_op(",");
        if (is_op("}")) break;
        ExprPtr k = parse_expression(true);
        expect_op(":");
        ExprPtr v = parse_expression(true);
        d = std::max({d, k->depth, v->depth});
        m->items.emplace_back(std::move(k), std::move(v));
      }
      expect_op("}");
      m->depth = d + 1;
      return m;
    }
    fail_unexpected();
  }

  // Loops so postfixes chain, e.g. `a.b[0](1)`. `.0` becomes an item lookup with integer key 0,
  // the same node as `[0]`.
  ExprPtr parse_postfix(ExprPtr n) {
    while (true) {
      int line = cur().line;
      if (is_op(".")) {
        advance();
        if (cur().type == TokenType::Name) {
          auto a = node<GetAttrExpr>(line);
          a->name = cur().value;
          advance();
          const Expr* o = n.get();
          a->object = std::move(n);
          n = finish(std::move(a), {o});
        } else if (cur().type == TokenType::Integer) {
          auto g = node<GetItemExpr>(line);
          auto k = node<LiteralExpr>(line);
          auto v = parse_int(cur().value);
          if (!v) fail("integer literal out of range");
          k->value = Value(*v);
          advance();
          const Expr* o = n.get();
          g->object = std::move(n);
          g->key = std::move(k);
          n = finish(std::move(g), {o});
        } else {
          fail("expected name or number");
        }
      } else if (is_op("[")) {
        advance();
        n = parse_subscript(std::move(n), line);
      } else if (is_op("(")) {
        n = parse_call(std::move(n));
      } else {
        return n;
      }
    }
  }

  ExprPtr parse_subscript(ExprPtr obj, int line) {
    // one or more comma-separated subscripts; a slice when ':' appears
    std::vector<ExprPtr> keys;
    bool slice = false;
    ExprPtr parts[3];
    while (true) {
      if (!keys.empty() || slice) {
        if (!skip_op(",")) break;
        if (slice) fail("slices inside tuples are not supported");
      }
      if (is_op("]")) break;
      ExprPtr first;
      if (!is_op(":")) first = parse_expression(true);
      if (is_op(":")) {
        if (!keys.empty()) fail("slices inside tuples are not supported");
        slice = true;
        parts[0] = std::move(first);
        advance();
        // Parts after ':' are optional: `x[:3]` gives null start, stop 3 and null step; `x[::2]`
        // gives only a step.
        if (!is_op("]") && !is_op(",") && !is_op(":")) parts[1] = parse_expression(true);
        if (skip_op(":"))
          if (!is_op("]") && !is_op(",")) parts[2] = parse_expression(true);
        continue;
      }
      keys.push_back(std::move(first));
    }
    expect_op("]");
    if (slice) {
      auto s = node<SliceExpr>(line);
      const Expr *o = obj.get(), *a = parts[0].get(), *b = parts[1].get(), *c = parts[2].get();
      s->object = std::move(obj);
      s->start = std::move(parts[0]);
      s->stop = std::move(parts[1]);
      s->step = std::move(parts[2]);
      return finish(std::move(s), {o, a, b, c});
    }
    // `x[]` has neither key nor slice.
    if (keys.empty()) fail("expected subscript expression", line);
    ExprPtr key;
    // Several keys form a tuple key: `x[1, 2]` looks up (1, 2).
    if (keys.size() == 1) {
      key = std::move(keys.front());
    } else {
      auto t = node<SeqExpr>(line);
      t->kind = ExprKind::Tuple;
      int d = 0;
      for (auto& k : keys) d = std::max(d, k->depth);
      t->items = std::move(keys);
      t->depth = d + 1;
      key = std::move(t);
    }
    auto g = node<GetItemExpr>(line);
    const Expr *o = obj.get(), *k = key.get();
    g->object = std::move(obj);
    g->key = std::move(key);
    return finish(std::move(g), {o, k});
  }

  // Positional arguments must precede keywords, *args and **kwargs, and no keyword may follow
  // **kwargs. A keyword is a name directly followed by '='. A trailing comma is allowed.
  CallArgs parse_call_args() {
    expect_op("(");
    CallArgs a;
    bool first = true;
    while (!is_op(")")) {
      if (!first) {
        expect_op(",");
        if (is_op(")")) break;
      }
      first = false;
      if (skip_op("*")) {
        a.dyn_args = parse_expression(true);
      } else if (skip_op("**")) {
        a.dyn_kwargs = parse_expression(true);
      } else if (cur().type == TokenType::Name && peek().type == TokenType::Operator && peek().value == "=") {
        if (a.dyn_kwargs) fail("invalid syntax for function call expression");
        std::string k = cur().value;
        advance();
        advance();
        a.kwargs.emplace_back(std::move(k), parse_expression(true));
      } else {
        if (a.dyn_args || a.dyn_kwargs || !a.kwargs.empty()) fail("invalid syntax for function call expression");
        a.args.push_back(parse_expression(true));
      }
    }
    expect_op(")");
    return a;
  }

  ExprPtr parse_call(ExprPtr callee) {
    int line = cur().line;
    auto c = node<CallExpr>(line);
    c->args = parse_call_args();
    // Depth covers both the callee and the deepest argument.
    c->depth = std::max(callee->depth, args_depth(c->args)) + 1;
    c->callee = std::move(callee);
    if (c->depth > kMaxTreeDepth) fail("expression is nested too deeply", line);
    return c;
  }

  // After a filter, tests and further calls may follow in any order: `x|f is defined` or
  // `x|f(1)(2)`, where the last call applies to the filter's result.
  ExprPtr parse_filter_expr(ExprPtr n) {
    while (true) {
      if (is_op("|")) {
        n = parse_filter_chain(std::move(n));
      } else if (is_name("is")) {
        n = parse_test(std::move(n));
      } else if (is_op("(")) {
        n = parse_call(std::move(n));
      } else {
        return n;
      }
    }
  }

  // Joins `a.b.c` into one name; a '.' not followed by a name ends it.
  std::string dotted_name() {
    std::string name = expect_name();
    while (is_op(".") && peek().type == TokenType::Name) {
      advance();
      name += "." + cur().value;
      advance();
    }
    return name;
  }

  // Parses "|f(args)|g..." (or "filter f|g" when `tag_form`), applied to `input`.
  ExprPtr parse_filter_chain(ExprPtr input, bool tag_form = false) {
    bool first = true;
    while (true) {
      if (first && tag_form) {
        advance();  // the word "filter"
      } else if (!skip_op("|")) {
        break;
      }
      first = false;
      int line = cur().line;
      auto f = node<FilterExpr>(line);
      f->name = dotted_name();
      // emplace keeps the first line if the name was already recorded.
      filters_.emplace(f->name, line);
      if (is_op("(")) f->args = parse_call_args();
      int d = std::max(input ? input->depth : 0, args_depth(f->args));
      f->input = std::move(input);
      f->depth = d + 1;
      if (f->depth > kMaxTreeDepth) fail("expression is nested too deeply", line);
      input = std::move(f);
      if (!tag_form && !is_op("|")) break;
    }
    return input;
  }

  // A test may take one bare argument without parentheses: a primary with postfixes, no operators
  // or filters, e.g. `x is divisibleby 3`. Names else, or and and are excluded so `x is defined
  // and y` still parses.
  ExprPtr parse_test(ExprPtr input) {
    int line = cur().line;
    advance();  // "is"
    auto t = node<TestExpr>(line);
    t->negated = skip_name("not");
    t->name = dotted_name();
    tests_.emplace(t->name, line);
    const Token& tk = cur();
    if (is_op("(")) {
      t->args = parse_call_args();
    } else if ((tk.type == TokenType::Name || tk.type == TokenType::String || tk.type == TokenType::Integer ||
                tk.type == TokenType::Float || is_op("[") || is_op("{")) &&
               !is_name("else") && !is_name("or") && !is_name("and")) {
      // `x is a is b` would otherwise read the second "is" as a name argument.
      if (is_name("is")) fail("You cannot chain multiple tests with is");
      Guard g(*this);
      ExprPtr arg = parse_postfix(parse_primary());
      t->args.args.push_back(std::move(arg));
    }
    t->depth = std::max(input->depth, args_depth(t->args)) + 1;
    t->input = std::move(input);
    if (t->depth > kMaxTreeDepth) fail("expression is nested too deeply", line);
    return t;
  }

  std::vector<Token> t_;
  std::size_t pos_ = 0;
  // Current Guard depth.
  int nesting_ = 0;
  // Only the innermost entry is read, for the end-of-template message.
  std::vector<std::pair<std::string, int>> open_blocks_;  // tag and line of each open block
  // Non-owning; each definition's shared_ptr stays alive while its body is parsed and it is on
  // this stack.
  std::vector<MacroDef*> macro_stack_;
  std::map<std::string, int> filters_, tests_;  // name and first line of use
};

}  // namespace

// Tokenizes with the environment options, then parses the full token list in one pass.
std::shared_ptr<Program> parse_program(std::string_view source, const EnvironmentOptions& options) {
  return Parser(tokenize(source, options)).run();
}

}  // namespace tazu::jinja::detail
