# Empties DIRECTORY (creating it when missing), so that a fuzz target's ctest run starts from its
# seed corpus alone and runs the same inputs each time.
file(REMOVE_RECURSE "${DIRECTORY}")
file(MAKE_DIRECTORY "${DIRECTORY}")
