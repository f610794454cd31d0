#!/usr/bin/env bash
# Sets up, builds and runs the main job: an unattended model run on the demo
# data set in data/. It needs no display; it prints its progress and the name
# of every file it writes (into build/bin/user/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# From the program folder: the ini file's relative file names and the random
# stream files ("b2.rnd", "s2.rnd", made in the current folder) belong there.
cd build/bin
exec ./velmarch DemoRun.ini
