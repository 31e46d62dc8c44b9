#!/usr/bin/env bash
# Runs one end-to-end case through the real binary in a scratch directory.
#
# A case directory holds:
#   args             the arguments, one per line (may be absent: no arguments)
#   input/           files copied into the scratch directory before the run
#   generate         optional script run in the scratch directory before the
#                    run, for inputs too large to keep as files
#   env              optional NAME=VALUE lines added to the environment
#   expected_stdout  what the tool must print on standard output, exactly
#   expected_status  the exit status
#   expected/        files that must exist afterwards, compared byte for byte
set -u
bin=$1
case_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

[ -d "$case_dir/input" ] && cp -R "$case_dir/input/." "$scratch/"
[ -f "$case_dir/generate" ] && (cd "$scratch" && bash "$case_dir/generate")
args=()
if [ -f "$case_dir/args" ]; then
  while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done < "$case_dir/args"
fi
envs=()
if [ -f "$case_dir/env" ]; then
  while IFS= read -r line || [ -n "$line" ]; do [ -n "$line" ] && envs+=("$line"); done < "$case_dir/env"
fi

(cd "$scratch" && env -u INCLUDE "${envs[@]}" "$bin" "${args[@]}" >"$scratch/.stdout" 2>"$scratch/.stderr")
status=$?

fail=0
want_status=$(tr -d '[:space:]' < "$case_dir/expected_status")
if [ "$status" != "$want_status" ]; then
  echo "exit status $status, expected $want_status"; fail=1
fi
if ! cmp -s "$scratch/.stdout" "$case_dir/expected_stdout"; then
  echo "standard output differs:"; diff "$case_dir/expected_stdout" "$scratch/.stdout" | head -40; fail=1
fi
if [ -f "$case_dir/expected_stderr" ] && ! cmp -s "$scratch/.stderr" "$case_dir/expected_stderr"; then
  echo "standard error differs:"; diff "$case_dir/expected_stderr" "$scratch/.stderr" | head -40; fail=1
fi
if [ -d "$case_dir/expected" ]; then
  while IFS= read -r -d '' f; do
    rel=${f#"$case_dir/expected/"}
    if [ ! -f "$scratch/$rel" ]; then
      echo "missing output file $rel"; fail=1
    elif ! cmp -s "$f" "$scratch/$rel"; then
      echo "output file $rel differs:"; diff "$f" "$scratch/$rel" | head -40; fail=1
    fi
  done < <(find "$case_dir/expected" -type f -print0)
fi
exit $fail
