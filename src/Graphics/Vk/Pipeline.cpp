/*
 * Wraps the renderer's shader modules, render passes, framebuffers and graphics pipelines. Render
 * passes and pipelines come from builders: the add and set calls collect Vulkan description
 * structs in the builder's vectors, and build points a create-info at them, creates the handle and
 * wraps it in a shared object. Each wrapper keeps the device alive through a shared pointer, and
 * framebuffers and pipelines also keep their render pass; each destroys its handle before
 * releasing these. The ten shader modules are static and live from createAll until destroyAll.
 */
#include "Graphics/Vk/Pipeline.h"

#include "Core/Log.h"
#include "Graphics/Vk/Buffer.h"
#include "Graphics/Vk/Descriptor.h"
#include "Graphics/Vk/Device.h"
#include "Graphics/Vk/Shaders.h"

namespace Vk {

// Null until createAll fills them. Each module holds its own share of the device, so the device
// stays alive until destroyAll empties them or static destruction at exit does.
std::unique_ptr<ShaderModule> ShaderModule::vert_gui, ShaderModule::frag_gui, ShaderModule::vert_combine,
    ShaderModule::frag_combine, ShaderModule::vert_world, ShaderModule::frag_world, ShaderModule::vert_skybox,
    ShaderModule::frag_skybox, ShaderModule::vert_light, ShaderModule::frag_light;

ShaderModule::ShaderModule(std::shared_ptr<Device> device, const uint32_t* code, uint64_t sizeInBytes)
    : m_device(std::move(device)) {
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // codeSize counts bytes while pCode points at 32-bit words, so sizeInBytes is four times the
    // word count.
    info.codeSize = sizeInBytes;
    info.pCode = code;
    if (vkCreateShaderModule(m_device->inner(), &info, nullptr, &m_module) != VK_SUCCESS)
        crash("Failed to create shader module!");
}

ShaderModule::~ShaderModule() {
    // The handle goes first, while m_device still holds the device it was made on.
    vkDestroyShaderModule(m_device->inner(), m_module, nullptr);
    m_device.reset();
}

void ShaderModule::createAll(std::shared_ptr<Device> device) {
    // The lambda captures device by reference and copies it into each module. A second createAll
    // replaces the modules and destroys the old ones.
    auto make = [&](const uint32_t* code, uint64_t size) { return std::make_unique<ShaderModule>(device, code, size); };
    vert_gui = make(spirv_vert_gui, spirv_size_vert_gui);
    frag_gui = make(spirv_frag_gui, spirv_size_frag_gui);
    vert_combine = make(spirv_vert_combine, spirv_size_vert_combine);
    frag_combine = make(spirv_frag_combine, spirv_size_frag_combine);
    vert_world = make(spirv_vert_world, spirv_size_vert_world);
    frag_world = make(spirv_frag_world, spirv_size_frag_world);
    vert_skybox = make(spirv_vert_skybox, spirv_size_vert_skybox);
    frag_skybox = make(spirv_frag_skybox, spirv_size_frag_skybox);
    vert_light = make(spirv_vert_light, spirv_size_vert_light);
    frag_light = make(spirv_frag_light, spirv_size_frag_light);
}

void ShaderModule::destroyAll() {
    // Resetting each holder runs the module destructors and drops their device shares.
    for (auto* module : {&vert_gui, &frag_gui, &vert_combine, &frag_combine, &vert_world, &frag_world, &vert_skybox,
                         &frag_skybox, &vert_light, &frag_light})
        module->reset();
}

RenderPass::Builder::Builder() {
    m_subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    // A pass without depth still gets both dependencies; addDepthAttachment rewrites them with the
    // depth stages added.
    setDependencies(false);
}

void RenderPass::Builder::setDependencies(bool withDepth) {
    // Without depth these masks are 0 and add nothing to the ORs below.
    VkPipelineStageFlags depthStages =
        withDepth ? VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT : 0;
    VkAccessFlags depthWrite = withDepth ? VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT : 0;
    VkAccessFlags depthReadWrite = withDepth ? VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | depthWrite : 0;

    VkSubpassDependency& incoming = m_dependencies[0];
    incoming.srcSubpass = VK_SUBPASS_EXTERNAL;
    incoming.dstSubpass = 0;
    // Earlier writes of these attachments (also by the other frame in
    // flight) and earlier shader reads of them must finish first.
    incoming.srcStageMask =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | depthStages;
    incoming.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | depthWrite;
    // What waits is this pass's own attachment reads and writes, in the color output stage and,
    // with depth, the fragment test stages.
    incoming.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | depthStages;
    incoming.dstAccessMask =
        VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | depthReadWrite;
    incoming.dependencyFlags = 0;

    VkSubpassDependency& outgoing = m_dependencies[1];
    outgoing.srcSubpass = 0;
    outgoing.dstSubpass = VK_SUBPASS_EXTERNAL;
    // This pass's writes become visible to the passes after it: sampled by
    // a shader, loaded as an attachment or drawn over.
    outgoing.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | depthStages;
    outgoing.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | depthWrite;
    outgoing.dstStageMask =
        VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | depthStages;
    outgoing.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
                             VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | depthReadWrite;
    outgoing.dependencyFlags = 0;
}

void RenderPass::Builder::addAttachment(VkFormat format, VkAttachmentLoadOp loadOp, VkAttachmentStoreOp storeOp,
                                        VkImageLayout initialLayout, VkImageLayout finalLayout) {
    VkAttachmentDescription attachment{};
    attachment.format = format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = loadOp;
    attachment.storeOp = storeOp;
    // Stencil is neither loaded nor stored, so stencil contents are undefined across the pass.
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = initialLayout;
    attachment.finalLayout = finalLayout;
    m_attachments.push_back(attachment);
}

RenderPass::Builder& RenderPass::Builder::addColorAttachment(VkFormat format, VkAttachmentLoadOp loadOp,
                                                             VkAttachmentStoreOp storeOp,
                                                             VkImageLayout initialLayout,
                                                             VkImageLayout finalLayout) {
    // The reference takes the index before addAttachment appends, so indexes follow call order.
    // Color, depth, color give attachments 0, 1, 2, color references {0, 2} and depth reference 1.
    // The order of color references is the order of fragment shader output locations, and a
    // pipeline for this pass needs one blend attachment for each, in the same order.
    m_colorReferences.push_back(
        {static_cast<uint32_t>(m_attachments.size()), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    addAttachment(format, loadOp, storeOp, initialLayout, finalLayout);
    return *this;
}

RenderPass::Builder& RenderPass::Builder::addDepthAttachment(VkFormat format, VkAttachmentLoadOp loadOp,
                                                             VkAttachmentStoreOp storeOp,
                                                             VkImageLayout initialLayout,
                                                             VkImageLayout finalLayout) {
    // Same index rule as for color references.
    m_depthReference = {static_cast<uint32_t>(m_attachments.size()),
                        VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    m_hasDepth = true;
    addAttachment(format, loadOp, storeOp, initialLayout, finalLayout);
    setDependencies(true);
    return *this;
}

std::shared_ptr<RenderPass> RenderPass::Builder::build(std::shared_ptr<Device> device) {
    // Copied, so the pointers set below go into a local struct; they point into the builder's
    // vectors, which must stay unchanged until vkCreateRenderPass returns.
    VkSubpassDescription subpass = m_subpass;
    subpass.colorAttachmentCount = static_cast<uint32_t>(m_colorReferences.size());
    subpass.pColorAttachments = m_colorReferences.data();
    subpass.pDepthStencilAttachment = m_hasDepth ? &m_depthReference : nullptr;

    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = static_cast<uint32_t>(m_attachments.size());
    info.pAttachments = m_attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    // The two entries set by setDependencies: the incoming and the outgoing dependency.
    info.pDependencies = m_dependencies;
    VkRenderPass renderPass;
    if (vkCreateRenderPass(device->inner(), &info, nullptr, &renderPass) != VK_SUCCESS)
        crash("Failed to create a render pass!");
    return std::make_shared<RenderPass>(std::move(device), renderPass);
}

RenderPass::RenderPass(std::shared_ptr<Device> device, VkRenderPass renderPass)
    : m_device(std::move(device)), m_renderPass(renderPass) {}

RenderPass::~RenderPass() {
    vkDestroyRenderPass(m_device->inner(), m_renderPass, nullptr);
    m_device.reset();
}

Framebuffer::Framebuffer(std::shared_ptr<Device> device, std::shared_ptr<RenderPass> renderPass,
                         std::vector<std::shared_ptr<ImageView>> views, int width, int height)
    : m_device(std::move(device)), m_renderPass(std::move(renderPass)), m_views(std::move(views)) {
    std::vector<VkImageView> handles;
    // Views in attachment order: entry i is used as the render pass's attachment i.
    for (const auto& view : m_views) handles.push_back(view->inner());
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = m_renderPass->inner();
    info.attachmentCount = static_cast<uint32_t>(handles.size());
    info.pAttachments = handles.data();
    info.width = static_cast<uint32_t>(width);
    info.height = static_cast<uint32_t>(height);
    info.layers = 1;
    if (vkCreateFramebuffer(m_device->inner(), &info, nullptr, &m_framebuffer) != VK_SUCCESS)
        crash("Failed to create framebuffer!");
}

Framebuffer::~Framebuffer() {
    vkDestroyFramebuffer(m_device->inner(), m_framebuffer, nullptr);
    // The views and render pass go only after the framebuffer that uses them.
    m_views.clear();
    m_renderPass.reset();
    m_device.reset();
}

Pipeline::Builder& Pipeline::Builder::addShaderStage(VkShaderStageFlagBits stage, ShaderModule& module) {
    VkPipelineShaderStageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage = stage;
    // Only the handle is stored, so the ShaderModule must outlive build; every stage enters at
    // "main".
    info.module = module.inner();
    info.pName = "main";
    m_stages.push_back(info);
    return *this;
}

Pipeline::Builder& Pipeline::Builder::addDynamicState(VkDynamicState state) {
    m_dynamicStates.push_back(state);
    return *this;
}

Pipeline::Builder& Pipeline::Builder::addPushConstantRange(uint32_t offset, uint32_t size, uint32_t stageFlags) {
    // Brace order follows VkPushConstantRange (stage flags, offset, size), not the parameter
    // order.
    m_pushConstantRanges.push_back({stageFlags, offset, size});
    return *this;
}

Pipeline::Builder& Pipeline::Builder::addDescriptorSetLayout(std::shared_ptr<DescriptorSetLayout> layout) {
    // The handles feed the layout's create-info; the shared pointers keep the layouts alive as
    // long as the builder.
    m_setLayoutHandles.push_back(layout->inner());
    m_setLayouts.push_back(std::move(layout));
    return *this;
}

namespace {
VkPipelineColorBlendAttachmentState blendState(bool enabled, VkBlendFactor srcColor, VkBlendFactor dstColor,
                                               VkBlendFactor srcAlpha, VkBlendFactor dstAlpha) {
    VkPipelineColorBlendAttachmentState state{};
    state.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    // With blending off the factors are ignored and the fragment's color replaces the stored one;
    // all four channels are written either way.
    state.blendEnable = enabled ? VK_TRUE : VK_FALSE;
    state.srcColorBlendFactor = srcColor;
    state.dstColorBlendFactor = dstColor;
    state.colorBlendOp = VK_BLEND_OP_ADD;
    state.srcAlphaBlendFactor = srcAlpha;
    state.dstAlphaBlendFactor = dstAlpha;
    state.alphaBlendOp = VK_BLEND_OP_ADD;
    return state;
}
}  // namespace

Pipeline::Builder& Pipeline::Builder::addNonBlendedAttachment() {
    m_blendAttachments.push_back(
        blendState(false, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ZERO));
    return *this;
}

Pipeline::Builder& Pipeline::Builder::addAlphaBlendedAttachment() {
    // Color becomes src*srcAlpha + dst*(1-srcAlpha) and alpha becomes the source alpha: color 1.0
    // at alpha 0.25 drawn over 0.0 gives 0.25, with alpha 0.25.
    m_blendAttachments.push_back(blendState(true, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
                                            VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO));
    return *this;
}

Pipeline::Builder& Pipeline::Builder::addAdditiveBlendedAttachment() {
    // Color and alpha are both src + dst: 0.5 drawn over 0.75 sums to 1.25.
    m_blendAttachments.push_back(
        blendState(true, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE));
    return *this;
}

Pipeline::Builder& Pipeline::Builder::addVertexInputBinding(int binding, uint64_t stride, VkVertexInputRate rate) {
    // Brace order follows VkVertexInputBindingDescription: binding, stride, input rate.
    m_vertexBindings.push_back({static_cast<uint32_t>(binding), static_cast<uint32_t>(stride), rate});
    return *this;
}

Pipeline::Builder& Pipeline::Builder::addVertexAttr(int binding, int location, VkFormat format, uint64_t offset) {
    // VkVertexInputAttributeDescription is location, binding, format, offset, so binding and
    // location swap against the parameter order.
    m_vertexAttributes.push_back(
        {static_cast<uint32_t>(location), static_cast<uint32_t>(binding), format, static_cast<uint32_t>(offset)});
    return *this;
}

Pipeline::Builder& Pipeline::Builder::enableDepthTest() {
    m_depthTest = true;
    return *this;
}

Pipeline::Builder& Pipeline::Builder::enableDepthWrite() {
    m_depthWrite = true;
    return *this;
}

Pipeline::Builder& Pipeline::Builder::setFrontFace(VkFrontFace frontFace) {
    m_frontFace = frontFace;
    return *this;
}

Pipeline::Builder& Pipeline::Builder::setCullMode(uint32_t cullModeFlags) {
    m_cullMode = cullModeFlags;
    return *this;
}

std::shared_ptr<Pipeline> Pipeline::Builder::build(std::shared_ptr<Device> device,
                                                   std::shared_ptr<RenderPass> renderPass) {
    // The layout comes first because the pipeline's create-info names it. From here it belongs to
    // the Pipeline, or is destroyed below if pipeline creation fails.
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = static_cast<uint32_t>(m_setLayoutHandles.size());
    layoutInfo.pSetLayouts = m_setLayoutHandles.data();
    layoutInfo.pushConstantRangeCount = static_cast<uint32_t>(m_pushConstantRanges.size());
    layoutInfo.pPushConstantRanges = m_pushConstantRanges.data();
    VkPipelineLayout layout;
    if (vkCreatePipelineLayout(device->inner(), &layoutInfo, nullptr, &layout) != VK_SUCCESS)
        crash("Failed to create pipeline layout!");

    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(m_vertexBindings.size());
    vertexInput.pVertexBindingDescriptions = m_vertexBindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(m_vertexAttributes.size());
    vertexInput.pVertexAttributeDescriptions = m_vertexAttributes.data();

    VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
    inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    // Fixed state for every pipeline: triangle lists, filled polygons, one sample, no depth bias
    // or clamp.
    inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    inputAssembly.primitiveRestartEnable = VK_FALSE;

    VkPipelineViewportStateCreateInfo viewportState{};
    viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // No viewport or scissor rectangles are given, so both must be dynamic states added through
    // addDynamicState and set while recording.
    viewportState.viewportCount = 1;
    viewportState.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo rasterizer{};
    rasterizer.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    rasterizer.depthClampEnable = VK_FALSE;
    rasterizer.rasterizerDiscardEnable = VK_FALSE;
    rasterizer.polygonMode = VK_POLYGON_MODE_FILL;
    rasterizer.cullMode = m_cullMode;
    rasterizer.frontFace = m_frontFace;
    rasterizer.depthBiasEnable = VK_FALSE;
    rasterizer.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisampling{};
    multisampling.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisampling.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    multisampling.sampleShadingEnable = VK_FALSE;
    multisampling.minSampleShading = 1.0f;

    VkPipelineDepthStencilStateCreateInfo depthStencil{};
    depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    // Always true here, because the struct is passed only when m_depthTest is set;
    // enableDepthWrite without enableDepthTest therefore has no effect. LESS keeps a fragment only
    // when its depth is below the stored one.
    depthStencil.depthTestEnable = VK_TRUE;
    depthStencil.depthWriteEnable = m_depthWrite ? VK_TRUE : VK_FALSE;
    depthStencil.depthCompareOp = VK_COMPARE_OP_LESS;
    depthStencil.depthBoundsTestEnable = VK_FALSE;
    depthStencil.stencilTestEnable = VK_FALSE;

    VkPipelineColorBlendStateCreateInfo colorBlend{};
    colorBlend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    colorBlend.logicOpEnable = VK_FALSE;
    colorBlend.logicOp = VK_LOGIC_OP_COPY;
    // One entry per color attachment of the subpass, in the order of its color references.
    colorBlend.attachmentCount = static_cast<uint32_t>(m_blendAttachments.size());
    colorBlend.pAttachments = m_blendAttachments.data();

    VkPipelineDynamicStateCreateInfo dynamicState{};
    dynamicState.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamicState.dynamicStateCount = static_cast<uint32_t>(m_dynamicStates.size());
    dynamicState.pDynamicStates = m_dynamicStates.data();

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = static_cast<uint32_t>(m_stages.size());
    info.pStages = m_stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssembly;
    info.pViewportState = &viewportState;
    info.pRasterizationState = &rasterizer;
    info.pMultisampleState = &multisampling;
    info.pDepthStencilState = m_depthTest ? &depthStencil : nullptr;
    info.pColorBlendState = &colorBlend;
    info.pDynamicState = &dynamicState;
    info.layout = layout;
    info.renderPass = renderPass->inner();
    info.subpass = 0;
    // Not derived from another pipeline: no base handle and index -1.
    info.basePipelineHandle = VK_NULL_HANDLE;
    info.basePipelineIndex = -1;
    VkPipeline pipeline;
    // Every create-info points at locals of this call or at the builder's vectors, all alive until
    // the call returns.
    if (vkCreateGraphicsPipelines(device->inner(), VK_NULL_HANDLE, 1, &info, nullptr, &pipeline) != VK_SUCCESS) {
        vkDestroyPipelineLayout(device->inner(), layout, nullptr);
        crash("Failed to create graphics pipeline!");
    }
    // The pipeline takes over the layout handle and a share of the render pass.
    return std::make_shared<Pipeline>(std::move(device), pipeline, layout, std::move(renderPass));
}

Pipeline::Pipeline(std::shared_ptr<Device> device, VkPipeline pipeline, VkPipelineLayout layout,
                   std::shared_ptr<RenderPass> renderPass)
    : m_device(std::move(device)), m_pipeline(pipeline), m_layout(layout), m_renderPass(std::move(renderPass)) {}

Pipeline::~Pipeline() {
    // The pipeline goes before the layout it was made with, then the shared objects are released.
    vkDestroyPipeline(m_device->inner(), m_pipeline, nullptr);
    vkDestroyPipelineLayout(m_device->inner(), m_layout, nullptr);
    m_renderPass.reset();
    m_device.reset();
}

}  // namespace Vk
