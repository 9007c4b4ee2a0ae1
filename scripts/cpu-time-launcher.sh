#!/bin/sh
# Compiler and linker launcher that records the CPU time of each job, so that the cost of a
# build can be measured on a busy machine, where the wall time of a job also counts the
# time it waited for a core. Configure with
#   -DCMAKE_CXX_COMPILER_LAUNCHER=<repo>/scripts/cpu-time-launcher.sh
#   -DCMAKE_CXX_LINKER_LAUNCHER=<repo>/scripts/cpu-time-launcher.sh
# and read the sum with scripts/build-cost.py BUILD_DIR. Each line of BUILD_DIR/.cpu_log is
# "user system output". Ninja runs the jobs from the build folder.
out=
prev=
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  prev=$arg
done
exec /usr/bin/time -a -o .cpu_log -f "%U %S $out" "$@"
