// The syntax tree of a parsed template: expressions and statements.
// Built by the parser, walked by the interpreter and by the name analysis.
//   std::shared_ptr<const Program> p = parse_program(source, options);
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tazu/jinja/value.hpp"

namespace tazu::jinja::detail {

enum class ExprKind { Literal, Name, List, Tuple, Dict, GetAttr, GetItem, Slice, Call, Filter, Test, Unary, Binary, Compare, Concat, Cond };

struct Expr {
  ExprKind kind;
  int line = 0;
  int depth = 1;  // height of the subtree, bounded by the parser
  explicit Expr(ExprKind k) : kind(k) {}
  virtual ~Expr() = default;
};
using ExprPtr = std::unique_ptr<Expr>;

struct LiteralExpr : Expr {
  Value value;
  LiteralExpr() : Expr(ExprKind::Literal) {}
};
struct NameExpr : Expr {
  std::string name;
  NameExpr() : Expr(ExprKind::Name) {}
};
struct SeqExpr : Expr {  // List or Tuple
  std::vector<ExprPtr> items;
  explicit SeqExpr(ExprKind k = ExprKind::List) : Expr(k) {}
};
struct DictExpr : Expr {
  std::vector<std::pair<ExprPtr, ExprPtr>> items;
  DictExpr() : Expr(ExprKind::Dict) {}
};
struct GetAttrExpr : Expr {
  ExprPtr object;
  std::string name;
  GetAttrExpr() : Expr(ExprKind::GetAttr) {}
};
struct GetItemExpr : Expr {
  ExprPtr object, key;
  GetItemExpr() : Expr(ExprKind::GetItem) {}
};
struct SliceExpr : Expr {
  ExprPtr object, start, stop, step;  // bounds may be null
  SliceExpr() : Expr(ExprKind::Slice) {}
};
struct CallArgs {
  std::vector<ExprPtr> args;
  std::vector<std::pair<std::string, ExprPtr>> kwargs;
  ExprPtr dyn_args, dyn_kwargs;
};
struct CallExpr : Expr {
  ExprPtr callee;
  CallArgs args;
  CallExpr() : Expr(ExprKind::Call) {}
};
struct FilterExpr : Expr {
  ExprPtr input;  // null inside filter blocks and block sets: the body's text
  std::string name;
  CallArgs args;
  FilterExpr() : Expr(ExprKind::Filter) {}
};
struct TestExpr : Expr {
  ExprPtr input;
  std::string name;
  CallArgs args;
  bool negated = false;
  TestExpr() : Expr(ExprKind::Test) {}
};
enum class UnaryOp { Not, Neg, Pos };
struct UnaryExpr : Expr {
  UnaryOp op;
  ExprPtr operand;
  UnaryExpr() : Expr(ExprKind::Unary) {}
};
enum class BinaryOp { Add, Sub, Mul, Div, FloorDiv, Mod, Pow, And, Or };
struct BinaryExpr : Expr {
  BinaryOp op;
  ExprPtr left, right;
  BinaryExpr() : Expr(ExprKind::Binary) {}
};
enum class CompareOp { Eq, Ne, Lt, Le, Gt, Ge, In, NotIn };
struct CompareExpr : Expr {
  ExprPtr first;
  std::vector<std::pair<CompareOp, ExprPtr>> rest;
  CompareExpr() : Expr(ExprKind::Compare) {}
};
struct ConcatExpr : Expr {
  std::vector<ExprPtr> items;
  ConcatExpr() : Expr(ExprKind::Concat) {}
};
struct CondExpr : Expr {
  ExprPtr test, then, otherwise;  // otherwise may be null
  CondExpr() : Expr(ExprKind::Cond) {}
};

enum class StmtKind { Data, Print, If, For, Set, SetBlock, Macro, CallBlock, FilterBlock, With, Block, Load };

struct Stmt {
  StmtKind kind;
  int line = 0;
  explicit Stmt(StmtKind k) : kind(k) {}
  virtual ~Stmt() = default;
};
using StmtPtr = std::unique_ptr<Stmt>;
using Body = std::vector<StmtPtr>;

// Where an assignment or loop stores: a name, names to unpack, or ns.attr.
struct Target {
  std::vector<std::string> names;
  bool unpack = false;
  std::string attribute;  // set for `ns.attr`; names[0] is the namespace
};

struct DataStmt : Stmt {
  std::string text;
  DataStmt() : Stmt(StmtKind::Data) {}
};
struct PrintStmt : Stmt {
  ExprPtr expr;
  PrintStmt() : Stmt(StmtKind::Print) {}
};
struct IfStmt : Stmt {
  std::vector<std::pair<ExprPtr, Body>> branches;
  Body otherwise;
  IfStmt() : Stmt(StmtKind::If) {}
};
struct ForStmt : Stmt {
  Target target;
  ExprPtr iter, condition;
  Body body, otherwise;
  bool recursive = false;
  ForStmt() : Stmt(StmtKind::For) {}
};
struct SetStmt : Stmt {
  Target target;
  ExprPtr value;
  SetStmt() : Stmt(StmtKind::Set) {}
};
struct SetBlockStmt : Stmt {
  Target target;
  ExprPtr filter;  // FilterExpr chain whose innermost input is null, or null
  Body body;
  SetBlockStmt() : Stmt(StmtKind::SetBlock) {}
};
struct MacroDef {
  std::string name;
  std::vector<std::pair<std::string, ExprPtr>> params;  // default may be null
  Body body;
  bool uses_caller = false, uses_varargs = false, uses_kwargs = false;
  int line = 0;
};
struct MacroStmt : Stmt {
  std::shared_ptr<MacroDef> def;
  MacroStmt() : Stmt(StmtKind::Macro) {}
};
struct CallBlockStmt : Stmt {
  ExprPtr call;  // a CallExpr
  std::shared_ptr<MacroDef> caller;
  CallBlockStmt() : Stmt(StmtKind::CallBlock) {}
};
struct FilterBlockStmt : Stmt {
  ExprPtr filter;
  Body body;
  FilterBlockStmt() : Stmt(StmtKind::FilterBlock) {}
};
struct WithStmt : Stmt {
  std::vector<std::pair<Target, ExprPtr>> assignments;
  Body body;
  WithStmt() : Stmt(StmtKind::With) {}
};

// `{% block name %}`: rendered in place, in a scope of its own.
struct BlockStmt : Stmt {
  std::string name;
  Body body;
  BlockStmt() : Stmt(StmtKind::Block) {}
};
// `extends`, `include`, `import` and `from ... import`: they need a template
// loader, which a string-only environment does not have.
struct LoadStmt : Stmt {
  std::string tag;
  ExprPtr source;
  LoadStmt() : Stmt(StmtKind::Load) {}
};

struct Program {
  Body body;
  // every filter and test the template uses, with the line of its first use
  std::vector<std::pair<std::string, int>> filters, tests;
};

}  // namespace tazu::jinja::detail
