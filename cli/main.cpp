// morvel-batch: Morvel's import, normalisation pass and card printing for scripts.
#include "Commands.h"

int main(int argc, char** argv) { return batchMain(argc, argv); }
