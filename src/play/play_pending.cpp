// Placeholders of the chart pictures: they exist so the state machine can
// call them, and do nothing until the picture half of the chart resources
// and the stage image arrive.
#include "play/play.h"

// ShowStageImage, PreparePictureSlots and ReleasePictureSlots: chart_pictures.cpp.
