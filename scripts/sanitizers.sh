# The sanitizers of the clang builds the scripts make (the test command's sanitized replay,
# sanitize.sh, fuzz.sh) and their compiler flags. Sourced, never run.
sanitizer_names=(address undefined)
sanitizers="-fsanitize=$(IFS=,; echo "${sanitizer_names[*]}") -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
