#pragma once
// The workspace schema, made of the steps each area contributes for its own tables. A step
// brings the file to one version: PRAGMA user_version counts the versions applied, and each
// version runs once, in one transaction, with its steps in the order the schema lists them.
// Several areas may share a version (they shipped their tables together). A new step takes the
// next version; a step that has shipped is never edited or moved to another version, since
// workspaces on disk already hold it.
#include <vector>

namespace orvane::server {

struct SchemaStep {
  int version;       // from 1
  const char* area;  // named when the step fails
  const char* sql;
};

using Schema = std::vector<SchemaStep>;

}  // namespace orvane::server
