#!/usr/bin/env bash
# Runs the launcher given as $1 (with the rest as its arguments) as a person
# would, for the demo without a display: answers the update question with
# its default button (Yes) and saves pictures of the screen into
# $KV_DEMO_SHOTS. Exits with the launcher's status.
set -uo pipefail
shots=${KV_DEMO_SHOTS:?}
"$@" &
pid=$!
if timeout 20 xdotool search --sync --onlyvisible --name 'Version Check' >/dev/null 2>&1; then
  sleep 0.2
  import -window root "$shots/1-question.png" 2>/dev/null
  xdotool key Return
fi
n=0
while kill -0 "$pid" 2>/dev/null && [ $n -lt 6 ]; do
  n=$((n + 1))
  import -window root "$shots/2-progress-$n.png" 2>/dev/null
done
wait "$pid"
