// The node tree of the database family: qualifier chains, host-variable
// lists, a handle's request nodes and the tree of open databases. Only the
// structures and their allocation; nothing here talks to the link or sets
// a feedback area.
#pragma once

#include <cstddef>
#include <string>

#include "qx/db.h"

namespace qx::db {

// Frees every record of a chain and the value texts it owns.
void free_chain(RVMDB_QUALIFIER* root);

void free_hostvar_list(RVMDB_HOSTVAR_NODE* list);

// Request nodes: chained after the handle's last one, or taken out of the
// handle's chain (the node itself is not freed).
void append_request_node(RVMDB_HANDLE* h, RVMDB_SQLREQ* node);
void unlink_request_node(RVMDB_HANDLE* h, RVMDB_SQLREQ* node);
RVMDB_SQLREQ* last_request_node(const RVMDB_HANDLE* h);

// The width of a database node's name field.
constexpr size_t kDbNameField = sizeof(RVMDB_DBNODE{}.dbname);

// strncmp order of a name against a node's name field.
int compare_db_name(const char* name, const RVMDB_DBNODE* node);
// The name of a node, without the zero bytes that fill its field.
std::string db_node_name(const RVMDB_DBNODE* node);

// Walks down from `node` (or adds below `parent` when `node` is null) and
// adds a node named `dbname`; an equal name goes to the gt_p side. Null when
// memory runs out (the caller sets the feedback).
RVMDB_DBNODE* add_db_node(RVMDB_HANDLE* h, RVMDB_DBNODE* parent, RVMDB_DBNODE* node, const char* dbname);

// Removes `target` (when given) or else the first node named `dbname`;
// returns the new root.
RVMDB_DBNODE* delete_db_node(RVMDB_HANDLE* h, RVMDB_DBNODE* root, const char* dbname, const RVMDB_DBNODE* target);

// Frees a whole tree (nodes left by opens that never connected).
void free_db_tree(RVMDB_DBNODE* node);

}  // namespace qx::db
