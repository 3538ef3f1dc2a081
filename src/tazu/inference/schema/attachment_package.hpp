// The attachment package in one include: constants, Attachment with its
// context configuration, URLAttachment and UploadedAttachment.
//   #include "tazu/inference/schema/attachment_package.hpp"
//   using namespace tazu::inference::schema::attachment;
#pragma once
#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/attachment/constants.hpp"
#include "tazu/inference/schema/attachment/context_config.hpp"
#include "tazu/inference/schema/attachment/uploaded_attachment.hpp"
#include "tazu/inference/schema/attachment/url_attachment.hpp"
