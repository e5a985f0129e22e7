// The per-file pipeline: for every source-file record, in order, the two
// temporary names, the preprocessor and its hooks, the instrumentation, the
// merge of the file's symbol record, the finished instrumented file, its
// hooks, its compile and the hooks after it; then the final command.
#pragma once

void process_all_files();
// The pipeline for the record that the source cursor makes current.
void process_source_file();
