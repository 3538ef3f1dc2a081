/*
 * Renders a parsed Program by walking its statement and expression tree, appending text to
 * whichever string the current Sink points at, and resolving names through a chain of Frames, then
 * the render variables, then the environment globals. Runtime is also the CallContext given to
 * filters, tests and functions, and it enforces the sandbox policy throughout: a cumulative
 * iteration count, bytes of built text, output size, call depth and an optional wall-clock
 * deadline. Macro and loop objects call back into the Runtime that is rendering them, and every
 * object adopted during a render is released when the Runtime is destroyed. NameAnalysis walks the
 * same tree without evaluating anything and collects names that are read before the template
 * itself assigns them.
 */
#include "tazu/jinja/detail/interpreter.hpp"

#include <algorithm>
#include <chrono>

#include "tazu/jinja/detail/operations.hpp"
#include "tazu/jinja/errors.hpp"

namespace tazu::jinja::detail {

namespace {

struct Frame;
using FramePtr = std::shared_ptr<Frame>;

// One scope of assignments; lookups walk to the parent.
struct Frame {
  FramePtr parent;
  std::vector<std::pair<std::string, Value>> vars;

  explicit Frame(FramePtr p) : parent(std::move(p)) {}
  // Searches this frame and then each parent, linearly, so an inner assignment shadows an outer
  // one of the same name.
  const Value* find(std::string_view name) const {
    for (const Frame* f = this; f; f = f->parent.get())
      for (const auto& [k, v] : f->vars)
        if (k == name) return &v;
    return nullptr;
  }
  // Writes only to this frame, overwriting an existing entry, so assignments in a child frame
  // never change a parent's value.
  void set(const std::string& name, Value v) {
    for (auto& [k, old] : vars)
      if (k == name) {
        old = std::move(v);
        return;
      }
    vars.emplace_back(name, std::move(v));
  }
};

class Runtime;

// A macro value bound to the frame where it was defined. It is stored into that same frame, so
// closure_ and the frame refer to each other until release() breaks the link.
class MacroObject final : public Object {
 public:
  MacroObject(std::shared_ptr<const MacroDef> def, FramePtr closure, Value caller = Value())
      : def_(std::move(def)), closure_(std::move(closure)), caller_(std::move(caller)) {}
  std::string type_name() const override { return "Macro"; }
  bool callable() const override { return true; }
  Value call(Arguments& args, CallContext& ctx) override;
  Value attribute(std::string_view name) const override {
    if (name == "name") return Value(def_->name);
    return Object::attribute(name);
  }
  std::string repr() const override { return "<Macro '" + def_->name + "'>"; }
  // Resetting closure_ breaks the frame-to-macro reference cycle, so the frames can be freed after
  // the render.
  void release() override {
    closure_.reset();
    caller_ = Value();
  }

  std::shared_ptr<const MacroDef> def_;
  FramePtr closure_;
  Value caller_;  // the caller of a call block, for caller() bodies
};

// The `loop` variable of a for statement. Every attribute is computed from index0 and items, so
// one object serves all iterations.
class LoopObject final : public Object {
 public:
  std::string type_name() const override { return "LoopContext"; }
  bool callable() const override { return stmt != nullptr && stmt->recursive; }
  Value call(Arguments& args, CallContext& ctx) override;
  Value attribute(std::string_view name) const override {
    // For example, with 4 items and index0 1: index 2, revindex 3, revindex0 2, first and last
    // false, previtem items[0] and nextitem items[2].
    std::int64_t n = static_cast<std::int64_t>(items.size());
    std::int64_t i = static_cast<std::int64_t>(index0);
    if (name == "index") return Value(i + 1);
    if (name == "index0") return Value(i);
    if (name == "revindex") return Value(n - i);
    if (name == "revindex0") return Value(n - i - 1);
    if (name == "first") return Value(i == 0);
    if (name == "last") return Value(i == n - 1);
    if (name == "length") return Value(n);
    if (name == "depth") return Value(static_cast<std::int64_t>(depth0 + 1));
    if (name == "depth0") return Value(static_cast<std::int64_t>(depth0));
    if (name == "previtem")
      return i > 0 ? items[index0 - 1] : Value::undefined("there is no previous item");
    if (name == "nextitem")
      return i + 1 < n ? items[index0 + 1] : Value::undefined("there is no next item");
    if (name == "cycle") {
      // The index is captured when the attribute is read. At index0 3, loop.cycle("a", "b")
      // returns "b" (3 % 2 = 1).
      std::size_t at = index0;
      return Value::function(
          [at](Arguments& a, CallContext&) {
            if (a.positional.empty()) throw TemplateRuntimeError("no items for cycling given");
            return a.positional[at % a.positional.size()];
          },
          "cycle");
    }
    if (name == "changed") {
      // The state is shared through a shared_ptr, so every changed function taken from this loop
      // compares against the same last arguments. The first call always returns true.
      auto state = last_changed;
      return Value::function(
          [state](Arguments& a, CallContext&) {
            Value now = Value::list(a.positional);
            if (state->has_value() && **state == now) return Value(false);
            *state = now;
            return Value(true);
          },
          "changed");
    }
    return Object::attribute(name);
  }
  std::string repr() const override {
    return "<LoopContext " + std::to_string(index0 + 1) + "/" + std::to_string(items.size()) + ">";
  }
  // Runs when the loop ends, and drops the items and the outer frame it held.
  void release() override {
    items.clear();
    index0 = 0;
    outer.reset();
    last_changed->reset();
  }

  List items;
  std::size_t index0 = 0;
  int depth0 = 0;
  const ForStmt* stmt = nullptr;
  FramePtr outer;
  // Holds the arguments of the last changed() call that differed, or nothing before the first
  // call.
  std::shared_ptr<std::optional<Value>> last_changed = std::make_shared<std::optional<Value>>();
};

// One Runtime exists per render, so all budgets and the deadline apply to a single render_program
// call.
class Runtime final : public CallContext {
 public:
  Runtime(const EnvironmentState& env, const Dict& vars)
      : env_(env), vars_(vars), strict_(env.options.undefined == UndefinedBehavior::Strict) {
    // A limit of zero or less leaves the render untimed. Otherwise the deadline is fixed at
    // construction, from fractional seconds.
    if (env.policy.max_render_seconds > 0) {
      timed_ = true;
      deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(env.policy.max_render_seconds));
    }
  }

  std::string run(const Program& program) {
    std::string out;
    // Starts a fresh root frame. The Sink makes every emit append to `out` until it is destroyed.
    frame_ = std::make_shared<Frame>(nullptr);
    Sink sink(*this, out);
    render_body(program.body);
    return out;
  }

  // ---- CallContext
  const SandboxPolicy& policy() const override { return env_.policy; }
  Value call(const Value& callee, Arguments args) override { return call_value(callee, args); }
  Value filter(std::string_view name, const Value& input, Arguments args) override {
    auto it = env_.filters.find(name);
    if (it == env_.filters.end()) throw TemplateRuntimeError("No filter named '" + std::string(name) + "'.");
    return it->second(input, args, *this);
  }
  bool test(std::string_view name, const Value& input, Arguments args) override {
    auto it = env_.tests.find(name);
    if (it == env_.tests.end()) throw TemplateRuntimeError("No test named '" + std::string(name) + "'.");
    return it->second(input, args, *this);
  }
  bool has_filter(std::string_view name) const override { return env_.filters.find(name) != env_.filters.end(); }
  bool has_test(std::string_view name) const override { return env_.tests.find(name) != env_.tests.end(); }
  Value attribute(const Value& obj, std::string_view name) override { return get_attribute(obj, name); }
  // The count accumulates over the whole render, covering loops, calls and built lists, and each
  // charge also checks the deadline.
  void count_iterations(std::size_t n) override {
    iterations_ += n;
    if (iterations_ > env_.policy.max_loop_iterations)
      throw SecurityError("the sandbox's limit of " + std::to_string(env_.policy.max_loop_iterations) +
                          " loop iterations was exceeded");
    check_deadline();
  }
  void adopt(std::shared_ptr<Object> object) override { adopted_.push_back(std::move(object)); }
  // Releasing adopted objects breaks reference cycles, such as a macro and its closure, that would
  // otherwise keep frames alive.
  ~Runtime() override {
    for (auto& o : adopted_) o->release();
  }
  void check_text_size(std::size_t bytes) override {
    if (bytes > env_.policy.max_output_bytes)
      throw SecurityError("the output exceeds the sandbox's limit of " +
                          std::to_string(env_.policy.max_output_bytes) + " bytes");
  }

  // ---- work that expressions build, charged against the policy
  // Charges a text of `bytes` built by an expression.
  void charge_text(std::size_t bytes) {
    // A running total over the render, so many small strings still add up to the limit.
    built_bytes_ += bytes;
    if (built_bytes_ > env_.policy.max_built_bytes)
      throw SecurityError("the sandbox's limit of " + std::to_string(env_.policy.max_built_bytes) +
                          " bytes of built text was exceeded");
  }
  // Charges the result of a call, filter or operator: a text by its bytes, a
  // list by its items.
  Value charged(Value v) {
    // Strings are charged by their byte size; lists are charged against the iteration count by
    // their item count. Other values are free.
    if (v.is_string())
      charge_text(v.as_string().size());
    else if (v.is_list())
      count_iterations(v.as_list().size());
    return v;
  }
  void check_deadline() {
    if (timed_ && Clock::now() > deadline_)
      throw SecurityError("the render exceeded the sandbox's time limit of " +
                          std::to_string(env_.policy.max_render_seconds) + " seconds");
  }

  // ---- macros and recursive loops
  Value call_macro(const MacroObject& m, Arguments& args) {
    // Depth charges one iteration and one nesting level for the whole call and undoes the level
    // when the call returns.
    Depth d(*this);
    const MacroDef& def = *m.def_;
    auto frame = std::make_shared<Frame>(m.closure_);
    std::size_t np = def.params.size();
    std::vector<bool> bound(np, false);
    std::vector<Value> values(np);
    // Positional arguments fill parameters from the left. Extras go to varargs only when the body
    // uses varargs, and otherwise raise an error.
    for (std::size_t i = 0; i < args.positional.size() && i < np; ++i) values[i] = args.positional[i], bound[i] = true;
    List varargs;
    if (args.positional.size() > np) {
      if (!def.uses_varargs)
        throw TemplateRuntimeError("macro '" + def.name + "' takes not more than " + std::to_string(np) +
                                   " argument(s)");
      varargs.assign(args.positional.begin() + static_cast<std::ptrdiff_t>(np), args.positional.end());
    }
    Dict kwargs;
    Value caller = m.caller_;
    for (auto& [k, v] : args.keywords) {
      bool found = false;
      for (std::size_t i = 0; i < np; ++i) {
        if (def.params[i].first == k) {
          // A keyword naming a parameter that a positional argument already filled is rejected, as
          // in Python.
          if (bound[i]) throw TemplateRuntimeError("macro '" + def.name + "' got multiple values for argument '" + k + "'");
          values[i] = v, bound[i] = true, found = true;
          break;
        }
      }
      if (found) continue;
      // A caller keyword that is not a declared parameter replaces the call block's caller even if
      // the body never mentions it.
      if (k == "caller") {
        caller = v;
        continue;
      }
      if (!def.uses_kwargs)
        throw TemplateRuntimeError("macro '" + def.name + "' takes no keyword argument '" + k + "'");
      kwargs.set(k, v);
    }
    // Defaults are evaluated with the new frame active and after earlier parameters are set, so in
    // macro m(a, b=a) the default for b sees the value bound to a.
    Scope scope(*this, frame);
    for (std::size_t i = 0; i < np; ++i) {
      if (!bound[i]) {
        if (def.params[i].second)
          values[i] = eval(*def.params[i].second);
        else
          values[i] = Value::undefined("parameter '" + def.params[i].first + "' was not provided");
      }
      frame->set(def.params[i].first, values[i]);
    }
    if (def.uses_varargs) frame->set("varargs", Value::list(std::move(varargs), true));
    if (def.uses_kwargs) frame->set("kwargs", Value::dict(std::move(kwargs)));
    // caller is set when one was supplied, or when the body uses it (as an undefined value if none
    // was supplied).
    if (!caller.is_undefined() || def.uses_caller) frame->set("caller", caller);
    std::string out;
    {
      Sink sink(*this, out);
      render_body(def.body);
    }
    // The macro's output is captured and returned as a value, marked safe when autoescaping so it
    // is not escaped a second time.
    return captured(std::move(out));
  }

  // Implements loop(items) inside a recursive for: it re-runs the same for statement one depth
  // deeper, in the scope where the loop started.
  Value call_loop(LoopObject& loop, Arguments& args) {
    if (args.positional.size() != 1 || !args.keywords.empty())
      throw TemplateRuntimeError("loop() takes exactly one argument");
    Depth d(*this);
    std::string out;
    {
      Sink sink(*this, out);
      Scope scope(*this, loop.outer);
      run_for(*loop.stmt, args.positional[0], loop.depth0 + 1);
    }
    return captured(std::move(out));
  }

 private:
  struct Sink {
    Runtime& rt;
    std::string* saved;
    // Redirects output to `out` and restores the previous target on destruction, including when an
    // exception unwinds.
    Sink(Runtime& r, std::string& out) : rt(r), saved(r.out_) { r.out_ = &out; }
    ~Sink() { rt.out_ = saved; }
  };
  struct Scope {
    Runtime& rt;
    FramePtr saved;
    // Swaps the active frame in and restores it on scope exit, so nested bodies cannot leave a
    // different frame active.
    Scope(Runtime& r, FramePtr f) : rt(r), saved(std::move(r.frame_)) { r.frame_ = std::move(f); }
    ~Scope() { rt.frame_ = std::move(saved); }
  };
  struct Depth {
    Runtime& rt;
    explicit Depth(Runtime& r) : rt(r) {
      // A call tree may be wide as well as deep: every call is charged.
      rt.count_iterations(1);
      if (++rt.depth_ > rt.env_.policy.max_recursion_depth) {
        // The increment is undone here because a destructor does not run when the constructor
        // throws.
        --rt.depth_;
        throw SecurityError("the sandbox's recursion limit of " + std::to_string(rt.env_.policy.max_recursion_depth) +
                            " nested calls was exceeded");
      }
    }
    ~Depth() { --rt.depth_; }
  };

  void emit(std::string_view s) {
    out_->append(s);
    // The limit is checked only after the buffer grows past it, so the check costs nothing in the
    // common case.
    if (out_->size() > env_.policy.max_output_bytes) check_text_size(out_->size());
  }
  bool autoescape() const { return env_.options.autoescape; }
  // Prints a value: HTML-escaped when autoescaping and not marked safe.
  void emit_value(const Value& v) {
    if (autoescape() && !v.is_markup())
      emit(html_escape(v.str()));
    else
      emit(v.str());
  }
  // Text captured from a body (macro, caller, block set): safe when autoescaping.
  Value captured(std::string text) const {
    return autoescape() ? Value::markup(std::move(text)) : Value(std::move(text));
  }

  void require_defined(const Value& v) {
    if (strict_ && v.is_undefined()) fail_undefined(v);
  }
  bool truth(const Value& v) {
    require_defined(v);
    return v.truthy();
  }

  Value lookup(const std::string& name) {
    // Lookup order: template frames, then the render variables, then the environment globals. A
    // miss becomes an undefined value carrying the name.
    if (const Value* v = frame_->find(name)) return *v;
    if (const Value* v = vars_.find(name)) return *v;
    auto g = env_.globals.find(name);
    if (g != env_.globals.end()) return g->second;
    return Value::undefined("'" + name + "' is undefined");
  }

  // ---- statements
  void render_body(const Body& body) {
    // A statement error that lacks a line gets this statement's line. Inner bodies handle it
    // first, so the innermost line is the one kept.
    for (const auto& s : body) {
      try {
        exec(*s);
      } catch (const TemplateError& e) {
        if (e.line() == 0) e.rethrow_at(s->line);
        throw;
      }
    }
  }

  void assign(const Target& t, const Value& v, Frame& frame) {
    if (!t.attribute.empty()) {
      // For set ns.attr = v, the namespace is found by normal lookup, and only objects whose
      // set_attribute returns true accept the assignment.
      Value ns = lookup(t.names[0]);
      if (!ns.is_object() || !ns.as_object()->set_attribute(t.attribute, v))
        throw TemplateRuntimeError("cannot assign attribute on non-namespace object");
      return;
    }
    if (!t.unpack) {
      frame.set(t.names[0], v);
      return;
    }
    List items = iterate(v, true);
    // Unpacking needs an exact count: a, b = [1, 2, 3] fails with "too many values to unpack
    // (expected 2)".
    if (items.size() != t.names.size()) {
      if (items.size() > t.names.size())
        throw TemplateRuntimeError("too many values to unpack (expected " + std::to_string(t.names.size()) + ")");
      throw TemplateRuntimeError("not enough values to unpack (expected " + std::to_string(t.names.size()) +
                                 ", got " + std::to_string(items.size()) + ")");
    }
    for (std::size_t i = 0; i < items.size(); ++i) frame.set(t.names[i], items[i]);
  }

  void exec(const Stmt& s) {
    switch (s.kind) {
      case StmtKind::Data:
        emit(static_cast<const DataStmt&>(s).text);
        return;
      case StmtKind::Print: {
        Value v = eval(*static_cast<const PrintStmt&>(s).expr);
        require_defined(v);
        // A string that needs no escaping is appended directly. Everything else goes through
        // emit_value, which escapes unless the value is markup.
        if (v.is_string() && !(autoescape() && !v.is_markup()))
          emit(v.as_string());
        else
          emit_value(v);
        return;
      }
      case StmtKind::If: {
        const auto& st = static_cast<const IfStmt&>(s);
        // Only the first truthy branch runs; otherwise runs when none is truthy.
        for (const auto& [cond, body] : st.branches) {
          if (truth(eval(*cond))) {
            render_body(body);
            return;
          }
        }
        render_body(st.otherwise);
        return;
      }
      case StmtKind::For: {
        const auto& st = static_cast<const ForStmt&>(s);
        run_for(st, eval(*st.iter), 0);
        return;
      }
      case StmtKind::Set: {
        const auto& st = static_cast<const SetStmt&>(s);
        assign(st.target, eval(*st.value), *frame_);
        return;
      }
      case StmtKind::SetBlock: {
        const auto& st = static_cast<const SetBlockStmt&>(s);
        std::string text;
        {
          Sink sink(*this, text);
          render_body(st.body);
        }
        // The captured body counts against the built-text budget, like a string built by an
        // expression.
        charge_text(text.size());
        Value v = captured(std::move(text));
        // The filter chain takes the captured text as its innermost input.
        if (st.filter) v = charged(eval_filter(static_cast<const FilterExpr&>(*st.filter), &v));
        assign(st.target, v, *frame_);
        return;
      }
      case StmtKind::Macro: {
        const auto& st = static_cast<const MacroStmt&>(s);
        // The macro closes over the current frame, so it sees names set there, including ones set
        // after its definition.
        auto macro = std::make_shared<MacroObject>(st.def, frame_);
        adopt(macro);
        frame_->set(st.def->name, Value::object(std::move(macro)));
        return;
      }
      case StmtKind::CallBlock: {
        const auto& st = static_cast<const CallBlockStmt&>(s);
        const auto& call = static_cast<const CallExpr&>(*st.call);
        auto caller_macro = std::make_shared<MacroObject>(st.caller, frame_);
        // Releases the caller macro when the statement ends, even on error, so its closure
        // reference does not outlive the block.
        struct Release {
          std::shared_ptr<MacroObject> m;
          ~Release() { m->release(); }
        } release{caller_macro};
        Value callee = eval(*call.callee);
        Arguments args = eval_args(call.args);
        // The caller macro is always appended as the caller keyword, after any keywords written in
        // the call.
        args.keywords.emplace_back("caller", Value::object(caller_macro));
        Value r = call_value(callee, args);
        require_defined(r);
        emit_value(r);
        return;
      }
      case StmtKind::FilterBlock: {
        const auto& st = static_cast<const FilterBlockStmt&>(s);
        std::string text;
        {
          Sink sink(*this, text);
          render_body(st.body);
        }
        charge_text(text.size());
        Value v = captured(std::move(text));
        Value r = charged(eval_filter(static_cast<const FilterExpr&>(*st.filter), &v));
        emit_value(r);
        return;
      }
      case StmtKind::Block: {
        const auto& st = static_cast<const BlockStmt&>(s);
        // A child frame keeps assignments made inside the block from leaking out of it.
        Scope scope(*this, std::make_shared<Frame>(frame_));
        render_body(st.body);
        return;
      }
      case StmtKind::Load:
        throw TemplateRuntimeError("no loader for this environment specified (needed by '" +
                                   static_cast<const LoadStmt&>(s).tag + "')");
      case StmtKind::With: {
        const auto& st = static_cast<const WithStmt&>(s);
        auto frame = std::make_shared<Frame>(frame_);
        // All values are evaluated while the outer frame is still active, so with a = a reads the
        // outer a, and later assignments cannot see earlier ones.
        for (const auto& [t, e] : st.assignments) assign(t, eval(*e), *frame);
        Scope scope(*this, frame);
        render_body(st.body);
        return;
      }
    }
  }

  // Evaluates every item up front. A condition filters the items first, so loop.length and
  // loop.last describe only the kept items.
  void run_for(const ForStmt& st, const Value& iterable, int depth0) {
    List items = iterate(iterable, strict_);
    FramePtr outer = frame_;
    if (st.condition) {
      List kept;
      for (const auto& item : items) {
        count_iterations(1);
        // Each filter test gets its own frame holding only the loop target. loop is not set while
        // the condition is tested.
        auto f = std::make_shared<Frame>(outer);
        assign(st.target, item, *f);
        Scope scope(*this, f);
        if (truth(eval(*st.condition))) kept.push_back(item);
      }
      items = std::move(kept);
    }
    // else runs when the iterable is empty or every item was filtered out.
    if (items.empty()) {
      render_body(st.otherwise);
      return;
    }
    auto loop = std::make_shared<LoopObject>();
    struct Release {
      std::shared_ptr<LoopObject> l;
      ~Release() { l->release(); }
    } release{loop};
    loop->items = std::move(items);
    loop->depth0 = depth0;
    loop->stmt = &st;
    loop->outer = outer;
    Value loop_value = Value::object(loop);
    for (std::size_t i = 0; i < loop->items.size(); ++i) {
      count_iterations(1);
      loop->index0 = i;
      // Each iteration gets a fresh frame on top of the outer one, so assignments in the body do
      // not carry into the next iteration or leak out of the loop.
      auto f = std::make_shared<Frame>(outer);
      assign(st.target, loop->items[i], *f);
      f->set("loop", loop_value);
      Scope scope(*this, f);
      render_body(st.body);
    }
  }

  // ---- expressions
  Arguments eval_args(const CallArgs& a) {
    // Arguments are assembled in a fixed order: positional, then keyword, then items unpacked from
    // *args appended to the positionals, then **kwargs entries appended to the keywords.
    Arguments out;
    out.positional.reserve(a.args.size());
    for (const auto& e : a.args) out.positional.push_back(eval(*e));
    for (const auto& [k, e] : a.kwargs) out.keywords.emplace_back(k, eval(*e));
    if (a.dyn_args) {
      for (auto& v : iterate(eval(*a.dyn_args), true)) out.positional.push_back(std::move(v));
    }
    if (a.dyn_kwargs) {
      Value d = eval(*a.dyn_kwargs);
      if (!d.is_dict()) throw TemplateRuntimeError("argument after ** must be a mapping, not " + d.type_name());
      for (const auto& [k, v] : d.as_dict().entries()) out.keywords.emplace_back(k, v);
    }
    return out;
  }

  Value call_value(const Value& callee, Arguments& args) {
    // Plain functions come first, then callable objects. An undefined callee is reported through
    // fail_undefined instead of as a type error.
    if (callee.is_function()) return callee.as_function()(args, *this);
    if (callee.is_object() && callee.as_object()->callable()) return callee.as_object()->call(args, *this);
    if (callee.is_undefined()) fail_undefined(callee);
    throw TemplateRuntimeError("'" + callee.type_name() + "' object is not callable");
  }

  Value eval_filter(const FilterExpr& f, const Value* innermost) {
    // In a filter block or block set, innermost is the captured text. It is passed down the chain
    // of filters to the one with no input, so in filter upper|trim the upper step receives the
    // text and trim receives upper's result.
    Value input = f.input ? (f.input->kind == ExprKind::Filter && innermost
                                 ? eval_filter(static_cast<const FilterExpr&>(*f.input), innermost)
                                 : eval(*f.input))
                          : *innermost;
    auto it = env_.filters.find(f.name);
    if (it == env_.filters.end()) throw TemplateSyntaxError("No filter named '" + f.name + "'.", f.line);
    // In strict mode only default, or its alias d, may receive an undefined input.
    if (strict_ && input.is_undefined() && f.name != "default" && f.name != "d") fail_undefined(input);
    Arguments args = eval_args(f.args);
    try {
      return it->second(input, args, *this);
    } catch (const TemplateError& e) {
      if (e.line() == 0) e.rethrow_at(f.line);
      throw;
    }
  }

  Value eval(const Expr& e) {
    // When a deadline is set, the clock is read only on every 64th evaluation (the 64th, 128th,
    // and so on) to keep each evaluation cheap.
    if (timed_ && (++evaluations_ & 63) == 0) check_deadline();
    switch (e.kind) {
      case ExprKind::Literal:
        return static_cast<const LiteralExpr&>(e).value;
      case ExprKind::Name:
        return lookup(static_cast<const NameExpr&>(e).name);
      case ExprKind::List:
      case ExprKind::Tuple: {
        const auto& s = static_cast<const SeqExpr&>(e);
        List items;
        items.reserve(s.items.size());
        for (const auto& i : s.items) items.push_back(eval(*i));
        return Value::list(std::move(items), e.kind == ExprKind::Tuple);
      }
      case ExprKind::Dict: {
        const auto& d = static_cast<const DictExpr&>(e);
        Dict out;
        for (const auto& [k, v] : d.items) {
          Value key = eval(*k);
          if (!key.is_string()) throw TemplateRuntimeError("mapping keys must be strings, not " + key.type_name());
          out.set(key.as_string(), eval(*v));
        }
        return Value::dict(std::move(out));
      }
      case ExprKind::GetAttr: {
        const auto& g = static_cast<const GetAttrExpr&>(e);
        return with_line(e, [&] { return get_attribute(eval(*g.object), g.name); });
      }
      case ExprKind::GetItem: {
        const auto& g = static_cast<const GetItemExpr&>(e);
        Value obj = eval(*g.object);
        Value key = eval(*g.key);
        return with_line(e, [&] { return get_item(obj, key); });
      }
      case ExprKind::Slice: {
        const auto& s = static_cast<const SliceExpr&>(e);
        Value obj = eval(*s.object);
        Value a = s.start ? eval(*s.start) : Value(nullptr);
        Value b = s.stop ? eval(*s.stop) : Value(nullptr);
        Value c = s.step ? eval(*s.step) : Value(nullptr);
        return with_line(e, [&] { return slice_of(obj, a, b, c); });
      }
      case ExprKind::Call: {
        const auto& c = static_cast<const CallExpr&>(e);
        Value callee = eval(*c.callee);
        Arguments args = eval_args(c.args);
        // The call's result is charged to the budgets because a function can build large strings
        // or lists.
        return charged(with_line(e, [&] { return call_value(callee, args); }));
      }
      case ExprKind::Filter:
        return charged(eval_filter(static_cast<const FilterExpr&>(e), nullptr));
      case ExprKind::Test: {
        const auto& t = static_cast<const TestExpr&>(e);
        Value input = eval(*t.input);
        auto it = env_.tests.find(t.name);
        if (it == env_.tests.end()) throw TemplateSyntaxError("No test named '" + t.name + "'.", t.line);
        Arguments args = eval_args(t.args);
        bool r = with_line(e, [&] { return it->second(input, args, *this); });
        // The test runs normally, and a negated form such as is not just flips its result.
        return Value(t.negated ? !r : r);
      }
      case ExprKind::Unary: {
        const auto& u = static_cast<const UnaryExpr&>(e);
        Value v = eval(*u.operand);
        if (u.op == UnaryOp::Not) return Value(!truth(v));
        return with_line(e, [&] {
          if (v.is_undefined()) fail_undefined(v);
          if (!v.is_number())
            throw TemplateRuntimeError(std::string("bad operand type for unary ") + (u.op == UnaryOp::Neg ? "-" : "+") +
                                       ": '" + v.type_name() + "'");
          // Unary plus converts a bool to its int value and leaves other numbers unchanged.
          if (u.op == UnaryOp::Pos) return v.is_bool() ? Value(v.as_int()) : v;
          if (v.is_float()) return Value(-v.as_double());
          if (v.as_int() == INT64_MIN) throw TemplateRuntimeError("integer overflow");
          return Value(-v.as_int());
        });
      }
      case ExprKind::Binary: {
        const auto& b = static_cast<const BinaryExpr&>(e);
        if (b.op == BinaryOp::And) {
          Value l = eval(*b.left);
          // and and or short-circuit and return one of the operand values, not a bool.
          return truth(l) ? eval(*b.right) : l;
        }
        if (b.op == BinaryOp::Or) {
          Value l = eval(*b.left);
          return truth(l) ? l : eval(*b.right);
        }
        Value l = eval(*b.left);
        Value r = eval(*b.right);
        return charged(with_line(e, [&] { return binary_op(b.op, l, r, *this); }));
      }
      case ExprKind::Compare: {
        const auto& c = static_cast<const CompareExpr&>(e);
        Value left = eval(*c.first);
        // A chain such as a < b < c evaluates each operand once and stops at the first false
        // comparison, so later operands are not evaluated.
        for (const auto& step : c.rest) {
          CompareOp op = step.first;
          Value right = eval(*step.second);
          bool ok = with_line(e, [&] { return compare(op, left, right); });
          if (!ok) return Value(false);
          left = std::move(right);
        }
        return Value(true);
      }
      case ExprKind::Concat: {
        const auto& c = static_cast<const ConcatExpr&>(e);
        std::string out;
        for (const auto& i : c.items) {
          Value v = eval(*i);
          require_defined(v);
          if (v.is_string())
            out += v.as_string();
          else
            out += v.str();
          // The output limit is checked after each piece so an oversized concatenation stops
          // early. The total is charged once at the end.
          check_text_size(out.size());
        }
        charge_text(out.size());
        return Value(std::move(out));
      }
      case ExprKind::Cond: {
        const auto& c = static_cast<const CondExpr&>(e);
        if (truth(eval(*c.test))) return eval(*c.then);
        if (c.otherwise) return eval(*c.otherwise);
        // With no else branch, a false condition yields an undefined value whose hint names the
        // expression's line.
        return Value::undefined("the inline if-expression on line " + std::to_string(e.line) +
                                " evaluated to false and no else section was defined.");
      }
    }
    return Value();
  }

  template <class F>
  auto with_line(const Expr& e, F&& f) -> decltype(f()) {
    try {
      return f();
    } catch (const TemplateError& err) {
      if (err.line() == 0) err.rethrow_at(e.line);
      throw;
    }
  }

  bool compare(CompareOp op, const Value& a, const Value& b) {
    switch (op) {
      case CompareOp::Eq:
        // In strict mode, equality with an undefined operand fails instead of comparing.
        require_defined(a), require_defined(b);
        return a == b;
      case CompareOp::Ne:
        require_defined(a), require_defined(b);
        return !(a == b);
      case CompareOp::Lt:
        return less_than(a, b);
      case CompareOp::Gt:
        return less_than(b, a);
      case CompareOp::Le:
        // When both operands compare equal and are undefined, fail_undefined is called on them.
        // Otherwise equal values pass, and unequal ones fall back to less-than.
        return a == b ? (a.is_undefined() ? (fail_undefined(a), false) : true) : less_than(a, b);
      case CompareOp::Ge:
        return a == b ? (a.is_undefined() ? (fail_undefined(a), false) : true) : less_than(b, a);
      case CompareOp::In:
        // Only the container must be defined. The searched value may be undefined.
        require_defined(b);
        return contains(b, a);
      case CompareOp::NotIn:
        require_defined(b);
        return !contains(b, a);
    }
    return false;
  }

  const EnvironmentState& env_;
  const Dict& vars_;
  bool strict_;
  FramePtr frame_;
  // The string that emit currently appends to. Sink swaps it.
  std::string* out_ = nullptr;
  using Clock = std::chrono::steady_clock;
  std::size_t iterations_ = 0;
  std::size_t built_bytes_ = 0;
  std::size_t evaluations_ = 0;
  bool timed_ = false;
  Clock::time_point deadline_{};
  // Current macro and recursive-loop nesting, checked against max_recursion_depth.
  int depth_ = 0;
  std::vector<std::shared_ptr<Object>> adopted_;  // released when the render ends

  friend class MacroObject;
  friend class LoopObject;
};

Value MacroObject::call(Arguments& args, CallContext& ctx) {
  // Binding parameters and rendering the body need Runtime internals, so any other CallContext is
  // refused.
  auto* rt = dynamic_cast<Runtime*>(&ctx);
  if (!rt) throw TemplateRuntimeError("a macro can only be called while its template renders");
  return rt->call_macro(*this, args);
}

Value LoopObject::call(Arguments& args, CallContext& ctx) {
  auto* rt = dynamic_cast<Runtime*>(&ctx);
  // A loop that is not recursive falls back to the base call behaviour.
  if (!rt || !stmt || !stmt->recursive) return Object::call(args, ctx);
  return rt->call_loop(*this, args);
}

// ---- names a template reads from its variables

class NameAnalysis {
 public:
  // Starts with one root layer, so names set at the top level count as declared for later reads.
  std::set<std::string> run(const Program& p) {
    push();
    body(p.body);
    return std::move(found_);
  }

 private:
  // Names stored inside an `if` branch are not visible to loads in that
  // branch: such layers only collect stores.
  bool declared(const std::string& n) const {
    // Branch layers are skipped, so in if x, then set y, then print y, the y is still reported as
    // read from the variables.
    for (std::size_t i = 0; i < layers_.size(); ++i)
      if (!branch_[i] && layers_[i].count(n)) return true;
    return false;
  }
  void push(std::set<std::string> names = {}, bool branch = false) {
    layers_.push_back(std::move(names));
    branch_.push_back(branch);
  }
  void pop() {
    layers_.pop_back();
    branch_.pop_back();
  }
  void load(const std::string& n) {
    if (!declared(n)) found_.insert(n);
  }
  void declare(const Target& t) {
    // Assigning ns.attr reads ns, so the namespace's name counts as a load.
    if (!t.attribute.empty()) {
      load(t.names[0]);
      return;
    }
    for (const auto& n : t.names) layers_.back().insert(n);
  }
  void args(const CallArgs& a) {
    for (const auto& e : a.args) expr(*e);
    for (const auto& kv : a.kwargs) expr(*kv.second);
    if (a.dyn_args) expr(*a.dyn_args);
    if (a.dyn_kwargs) expr(*a.dyn_kwargs);
  }
  void expr(const Expr& e) {
    switch (e.kind) {
      case ExprKind::Literal:
        return;
      case ExprKind::Name:
        load(static_cast<const NameExpr&>(e).name);
        return;
      case ExprKind::List:
      case ExprKind::Tuple:
        for (const auto& i : static_cast<const SeqExpr&>(e).items) expr(*i);
        return;
      case ExprKind::Dict:
        for (const auto& [k, v] : static_cast<const DictExpr&>(e).items) expr(*k), expr(*v);
        return;
      case ExprKind::GetAttr:
        expr(*static_cast<const GetAttrExpr&>(e).object);
        return;
      case ExprKind::GetItem: {
        const auto& g = static_cast<const GetItemExpr&>(e);
        expr(*g.object), expr(*g.key);
        return;
      }
      case ExprKind::Slice: {
        const auto& s = static_cast<const SliceExpr&>(e);
        expr(*s.object);
        for (const Expr* x : {s.start.get(), s.stop.get(), s.step.get()})
          if (x) expr(*x);
        return;
      }
      case ExprKind::Call: {
        const auto& c = static_cast<const CallExpr&>(e);
        expr(*c.callee);
        args(c.args);
        return;
      }
      case ExprKind::Filter: {
        const auto& f = static_cast<const FilterExpr&>(e);
        if (f.input) expr(*f.input);
        args(f.args);
        return;
      }
      case ExprKind::Test: {
        const auto& t = static_cast<const TestExpr&>(e);
        expr(*t.input);
        args(t.args);
        return;
      }
      case ExprKind::Unary:
        expr(*static_cast<const UnaryExpr&>(e).operand);
        return;
      case ExprKind::Binary: {
        const auto& b = static_cast<const BinaryExpr&>(e);
        expr(*b.left), expr(*b.right);
        return;
      }
      case ExprKind::Compare: {
        const auto& c = static_cast<const CompareExpr&>(e);
        expr(*c.first);
        for (const auto& r : c.rest) expr(*r.second);
        return;
      }
      case ExprKind::Concat:
        for (const auto& i : static_cast<const ConcatExpr&>(e).items) expr(*i);
        return;
      case ExprKind::Cond: {
        const auto& c = static_cast<const CondExpr&>(e);
        expr(*c.test), expr(*c.then);
        if (c.otherwise) expr(*c.otherwise);
        return;
      }
    }
  }
  void nested(const Body& b, bool branch = false) {
    push({}, branch);
    body(b);
    pop();
  }
  void macro(const MacroDef& def) {
    // Defaults are scanned in the enclosing scope, before the parameters are declared.
    for (const auto& p : def.params)
      if (p.second) expr(*p.second);
    // Parameters and the implicit caller, varargs and kwargs are declared for the body, so reading
    // them is never reported.
    std::set<std::string> names{"caller", "varargs", "kwargs"};
    for (const auto& p : def.params) names.insert(p.first);
    push(std::move(names));
    body(def.body);
    pop();
  }
  void body(const Body& b) {
    for (const auto& s : b) stmt(*s);
  }
  void stmt(const Stmt& s) {
    switch (s.kind) {
      case StmtKind::Data:
        return;
      case StmtKind::Print:
        expr(*static_cast<const PrintStmt&>(s).expr);
        return;
      case StmtKind::If: {
        const auto& st = static_cast<const IfStmt&>(s);
        for (const auto& [c, b] : st.branches) {
          expr(*c);
          nested(b, true);
        }
        nested(st.otherwise, true);
        return;
      }
      case StmtKind::For: {
        const auto& st = static_cast<const ForStmt&>(s);
        expr(*st.iter);
        // The loop layer holds loop and the target. The iterable is scanned before the layer is
        // pushed, so the target does not hide names the iterable reads.
        push({"loop"});
        declare(st.target);
        if (st.condition) expr(*st.condition);
        body(st.body);
        pop();
        // else is scanned outside the loop layer, so loop and the target are not declared there.
        nested(st.otherwise);
        return;
      }
      case StmtKind::Set: {
        const auto& st = static_cast<const SetStmt&>(s);
        expr(*st.value);
        declare(st.target);
        return;
      }
      case StmtKind::SetBlock: {
        const auto& st = static_cast<const SetBlockStmt&>(s);
        // The target is declared after the body is scanned, so a block set does not hide its own
        // name from reads inside the body.
        nested(st.body);
        if (st.filter) expr(*st.filter);
        declare(st.target);
        return;
      }
      case StmtKind::Macro: {
        const auto& st = static_cast<const MacroStmt&>(s);
        // The name goes into the current layer before the body is scanned, so a macro that calls
        // itself is not reported.
        layers_.back().insert(st.def->name);
        macro(*st.def);
        return;
      }
      case StmtKind::CallBlock: {
        const auto& st = static_cast<const CallBlockStmt&>(s);
        expr(*st.call);
        macro(*st.caller);
        return;
      }
      case StmtKind::FilterBlock: {
        const auto& st = static_cast<const FilterBlockStmt&>(s);
        expr(*st.filter);
        nested(st.body);
        return;
      }
      case StmtKind::Block:
        nested(static_cast<const BlockStmt&>(s).body);
        return;
      case StmtKind::Load:
        expr(*static_cast<const LoadStmt&>(s).source);
        return;
      case StmtKind::With: {
        const auto& st = static_cast<const WithStmt&>(s);
        // Values are scanned before the with layer is pushed, matching the runtime, where they are
        // evaluated in the outer scope.
        for (const auto& a : st.assignments) expr(*a.second);
        push();
        for (const auto& a : st.assignments) declare(a.first);
        body(st.body);
        pop();
        return;
      }
    }
  }

  // A stack of declared-name sets. branch_ flags the layers that come from if branches.
  std::vector<std::set<std::string>> layers_;
  std::vector<bool> branch_;
  // Names read before any assignment that is visible to the read.
  std::set<std::string> found_;
};

}  // namespace

std::string render_program(const Program& program, const EnvironmentState& env, const Dict& variables) {
  // Every render gets a fresh Runtime, so budgets, the deadline and adopted objects never carry
  // over between renders.
  Runtime rt(env, variables);
  return rt.run(program);
}

std::set<std::string> undeclared_names(const Program& program) { return NameAnalysis().run(program); }

}  // namespace tazu::jinja::detail
