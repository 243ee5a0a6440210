// kzd-bench-report RECORDS JSON: sums up the runs scripts/bench recorded, prints the table and
// writes the same figures as JSON. Exit status 0 when every target is met, 1 when one is not,
// 2 when the records cannot be read.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "bench_stats.h"

int main(int argc, char** argv) {
  using namespace kzd::bench;
  if (argc != 3) {
    std::fprintf(stderr, "usage: kzd-bench-report RECORDS JSON\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  Records records;
  std::string error;
  if (!in || !ParseRecords(in, records, error)) {
    std::fprintf(stderr, "kzd-bench-report: %s: %s\n", argv[1], in ? error.c_str() : "cannot read");
    return 2;
  }
  std::cout << TableText(records);
  std::ofstream json(argv[2]);
  json << ReportJson(records).dump(2) << "\n";
  if (!json) {
    std::fprintf(stderr, "kzd-bench-report: cannot write %s\n", argv[2]);
    return 2;
  }
  for (const Figure& figure : records.figures) {
    if (TargetMet(figure) == false) {
      return 1;
    }
  }
  return 0;
}
