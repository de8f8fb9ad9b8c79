# Writes a header with the release public keys built into the updater:
#   cmake -DKEYS=PEM-FILE-OR-EMPTY -DOUT=HEADER -P embed_keys.cmake
# An empty KEYS builds in none (releases are then not verified). The PEM
# text is checked at run time by the updater's own reader; here only that
# it holds public keys and nothing private.
if(KEYS)
  file(READ "${KEYS}" pem)
  if(NOT pem MATCHES "-----BEGIN PUBLIC KEY-----")
    message(FATAL_ERROR "RELEASE_PUBLIC_KEYS: ${KEYS} holds no PUBLIC KEY block")
  endif()
  if(pem MATCHES "PRIVATE KEY")
    message(FATAL_ERROR "RELEASE_PUBLIC_KEYS: ${KEYS} holds a private key; only public keys are built in")
  endif()
else()
  set(pem "")
endif()
file(WRITE "${OUT}.new" "// Generated from RELEASE_PUBLIC_KEYS by cmake/embed_keys.cmake.\n#pragma once\n\nconstexpr const char* kReleasePublicKeys = R\"pem(${pem})pem\";\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
