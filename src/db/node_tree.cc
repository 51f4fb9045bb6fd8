/*
 * Allocates and frees the layer's linked structures. Qualifier chains and host-variable lists are
 * walked and freed record by record. Request nodes form a doubly linked chain headed by the
 * handle's first_tsqlreq_p. Open databases sit in a binary tree ordered by strncmp over the fixed
 * name field, with equal names going right, and the tree functions return the node pointer the
 * caller must store.
 */
#include "db/node_tree.h"

#include <cstdlib>
#include <cstring>

#include "db/db_trace.h"

namespace qx::db {

void free_chain(RVMDB_QUALIFIER* root) {
  while (root) {
    RVMDB_QUALIFIER* next = root->next;
    // Only value records own their text; other records point at text this function leaves alone.
    if (root->request == _RVMDB_VALUE) std::free(root->text);
    std::free(root);
    root = next;
  }
}

void free_hostvar_list(RVMDB_HOSTVAR_NODE* list) {
  while (list) {
    RVMDB_HOSTVAR_NODE* next = list->next;
    std::free(list);
    list = next;
  }
}

RVMDB_SQLREQ* last_request_node(const RVMDB_HANDLE* h) {
  RVMDB_SQLREQ* last = h->first_tsqlreq_p;
  while (last && last->next_tsqlreq_p) last = last->next_tsqlreq_p;
  return last;
}

void append_request_node(RVMDB_HANDLE* h, RVMDB_SQLREQ* node) {
  RVMDB_SQLREQ* last = last_request_node(h);
  if (!last) {
    h->first_tsqlreq_p = node;
    return;
  }
  last->next_tsqlreq_p = node;
  node->prev_tsqlreq_p = last;
}

void unlink_request_node(RVMDB_HANDLE* h, RVMDB_SQLREQ* node) {
  RVMDB_SQLREQ* prev = node->prev_tsqlreq_p;
  RVMDB_SQLREQ* next = node->next_tsqlreq_p;
  if (prev) prev->next_tsqlreq_p = next;
  if (next) next->prev_tsqlreq_p = prev;
  // The unlinked node keeps its own links; when the head is removed, its successor becomes the
  // head.
  if (h->first_tsqlreq_p == node) h->first_tsqlreq_p = next;
}

int compare_db_name(const char* name, const RVMDB_DBNODE* node) {
  // No NUL is needed in the field: the compare stops at its width, so a longer name matches a node
  // holding its first kDbNameField characters.
  return std::strncmp(name, node->dbname, kDbNameField);
}

std::string db_node_name(const RVMDB_DBNODE* node) {
  return std::string(node->dbname, strnlen(node->dbname, kDbNameField));
}

RVMDB_DBNODE* add_db_node(RVMDB_HANDLE* h, RVMDB_DBNODE* parent, RVMDB_DBNODE* node, const char* dbname) {
  trace(h, "\nRVSDB_FIND_DB: *dbname_p = %s.\n", dbname);
  trace(h, "RVSDB_FIND_DB: rootdb_p = " QX_TRACE_PTR ".\n", ptr(api_statics_p ? api_statics_p->rootdb_p : nullptr));
  trace(h, "RVSDB_FIND_DB: db_p = " QX_TRACE_PTR ".\n", ptr(node));
  // An equal name is not a match: the walk always ends by adding a node.
  while (node) {
    parent = node;
    // Greater or equal goes right: adding B to a root B with children A and C walks on to C and
    // hangs the new B on C's lt_p.
    if (compare_db_name(dbname, node) < 0) {
      node = node->lt_p;
      trace(h, "RVSDB_FIND_DB: current_db_p->lt_p = " QX_TRACE_PTR ".\n", ptr(node));
    } else {
      node = node->gt_p;
      trace(h, "RVSDB_FIND_DB: current_db_p->gt_p = " QX_TRACE_PTR ".\n", ptr(node));
    }
  }
  auto* added = static_cast<RVMDB_DBNODE*>(std::calloc(1, sizeof(RVMDB_DBNODE)));
  if (!added) {
    trace(h, "RVSDB_FIND_DB: feedback_p->rc = %d.\n", static_cast<int>(RVMDB_RC_FAILURE));
    return nullptr;
  }
  // The node came zeroed, so a shorter name keeps zero bytes behind it, while a name filling the
  // whole field has none.
  std::memcpy(added->dbname, dbname, strnlen(dbname, kDbNameField));
  if (parent) {
    (compare_db_name(dbname, parent) < 0 ? parent->lt_p : parent->gt_p) = added;
    trace(h, "RVSDB_FIND_DB: rootdb_p->lt_p = " QX_TRACE_PTR ".\n", ptr(parent->lt_p));
    trace(h, "RVSDB_FIND_DB: rootdb_p->gt_p = " QX_TRACE_PTR ".\n", ptr(parent->gt_p));
  }
  trace(h, "RVSDB_FIND_DB: return(current_db_p) = " QX_TRACE_PTR ".\n", ptr(added));
  return added;
}

namespace {

// A found node leaves its place to its subtrees: the lt_p side hangs below
// the leftmost node of the gt_p side.
RVMDB_DBNODE* unlink_db_node(RVMDB_HANDLE* h, RVMDB_DBNODE* root) {
  trace(h, "RVSDB_DELETE_DB: found correct node: rootdb_p = " QX_TRACE_PTR ".\n", ptr(root));
  RVMDB_DBNODE* lt = root->lt_p;
  RVMDB_DBNODE* gt = root->gt_p;
  std::free(root);
  if (!lt && !gt) {
    trace(h, "RVSDB_DELETE_DB: rootdb_p->lt_p & ->gt_p NULL.\n");
    return nullptr;
  }
  if (!lt) {
    trace(h, "RVSDB_DELETE_DB: rootdb_p->lt_p NULL.\n");
    return gt;
  }
  if (!gt) {
    trace(h, "RVSDB_DELETE_DB: rootdb_p->gt_p NULL.\n");
    return lt;
  }
  RVMDB_DBNODE* leftmost = gt;
  trace(h, "RVSDB_DELETE_DB: both nodes exist: db_p & gt_p = " QX_TRACE_PTR ".\n", ptr(gt));
  while (leftmost->lt_p) leftmost = leftmost->lt_p;
  trace(h, "RVSDB_DELETE_DB: after while(db_p->lt_p)\n");
  // Everything under lt sorts before everything under gt, so hanging it left of gt's smallest node
  // keeps the order: with lt A, gt D and D's leftmost C, A goes under C.
  leftmost->lt_p = lt;
  return gt;
}

}  // namespace

RVMDB_DBNODE* delete_db_node(RVMDB_HANDLE* h, RVMDB_DBNODE* root, const char* dbname, const RVMDB_DBNODE* target) {
  trace(h, "\nRVSDB_DELETE_DB: *dbname_p = %s.\n", dbname);
  trace(h, "RVSDB_DELETE_DB: rootdb_p = " QX_TRACE_PTR ".\n", ptr(root));
  if (!root) return nullptr;
  int order = compare_db_name(dbname, root);
  // Without a target, the first equal name met from the root is removed; with one, equal names on
  // other nodes are passed by.
  if (order == 0 && (!target || target == root)) return unlink_db_node(h, root);
  if (order < 0) {
    trace(h, "RVSDB_DELETE_DB: strcmp_rc is < 0 so, walk the lt_p branch.\n");
    root->lt_p = delete_db_node(h, root->lt_p, dbname, target);
  } else {
    // Equal names of other nodes were added on the gt_p side.
    trace(h, "RVSDB_DELETE_DB: strcmp_rc is > 0 so, walk the gt_p branch.\n");
    root->gt_p = delete_db_node(h, root->gt_p, dbname, target);
  }
  return root;
}

// Post-order, because both subtrees are reached through the parent's links, which must still
// exist.
void free_db_tree(RVMDB_DBNODE* node) {
  if (!node) return;
  free_db_tree(node->lt_p);
  free_db_tree(node->gt_p);
  std::free(node);
}

}  // namespace qx::db
