file(REMOVE_RECURSE
  "libkettlebrim.a"
)
