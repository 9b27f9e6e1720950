/*
 * Turns scene bundle bytes into textures, meshes and materials, and registers the bundle's scenes
 * so that they can be loaded. Bytes come through a request that AssetBundleLoads steps once a
 * frame, or at once from a file; both ways end in the AssetBundle constructor. Loading a
 * registered scene creates a BundleSceneJob, which builds the objects over several steps from the
 * Loaded it shares with the bundle. Unload marks that Loaded and empties its assets, so a job
 * under way stops at its next step.
 */
#include "platform/bundle/AssetBundle.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/audio/AudioSource.h"
#include "platform/bundle/ComponentTypes.h"
#include "platform/bundle/SceneBundleReader.h"
#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneManager.h"
#include "platform/graphics/Renderer.h"

namespace Engine {

struct AssetBundle::Loaded {
    // What the scenes are built from: the objects and scenes; the arrays and images went to the
    // meshes and textures.
    std::shared_ptr<const BundleContents> contents;
    std::vector<std::shared_ptr<Texture2D>> textures;
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<std::shared_ptr<Material>> materials;
    // Refs rather than pointers, as a root may be destroyed by other code long before the bundle
    // is unloaded.
    std::vector<Ref<SceneObject>> roots;  // made from the bundle, destroyed with it on request
    // Set by Unload and tested by the scene job before it uses its indices, because the asset
    // vectors they point into are emptied then.
    bool unloaded = false;
};

namespace {

using Loaded = AssetBundle::Loaded;

// The assets of the contents. Meshes and images take over the keepers of their bytes, and the
// contents let go of theirs, so each mesh's or image's bytes go when it releases them (once the
// device holds a copy) whatever the others do. Bundle assets are not readable: the bytes are
// there to be uploaded.
std::shared_ptr<Loaded> BuildAssets(std::shared_ptr<BundleContents> contents) {
    // The order matters: textures refer to images by index and materials refer to textures by
    // index, so each list must be complete, and in the order of the contents, before the next one
    // is built.
    auto loaded = std::make_shared<Loaded>();
    std::vector<std::shared_ptr<TextureImage>> images;
    for (auto& data : contents->images)
        images.push_back(std::make_shared<TextureImage>(data.name, data.format, data.levels,
                                                        std::move(data.keeper)));
    for (const auto& data : contents->textures) {
        auto texture = std::make_shared<Texture2D>(data.name, images[data.image]);
        texture->SetWrapMode(data.wrap);
        texture->SetFilter(data.filter);
        texture->SetMipMaps(data.mipMaps);
        texture->SetReadable(false);
        loaded->textures.push_back(std::move(texture));
    }
    for (auto& data : contents->meshes) {
        auto mesh = std::make_shared<Mesh>(data.name);
        mesh->BorrowVertices(data.vertices.values, std::move(data.vertices.keeper));
        // Normals, tangents, UVs and colors are optional; an empty array leaves that stream of the
        // mesh unset.
        if (!data.normals.values.empty())
            mesh->BorrowNormals(data.normals.values, std::move(data.normals.keeper));
        if (!data.tangents.values.empty())
            mesh->BorrowTangents(data.tangents.values, std::move(data.tangents.keeper));
        if (!data.uv.values.empty())
            mesh->BorrowUv(data.uv.values, std::move(data.uv.keeper));
        if (!data.colors.values.empty())
            mesh->BorrowColors(data.colors.values, std::move(data.colors.keeper));
        // The index arrays are lent to the mesh in one call that takes a single keeper, so the
        // keepers of all sub-meshes are gathered and joined.
        std::vector<std::span<const uint32_t>> subMeshes;
        std::vector<std::shared_ptr<const void>> keepers;
        for (auto& indices : data.subMeshes) {
            subMeshes.push_back(indices.values);
            keepers.push_back(std::move(indices.keeper));
        }
        mesh->BorrowSubMeshes(std::move(subMeshes), KeepAll(std::move(keepers)));
        mesh->SetBounds(data.bounds);
        mesh->SetReadable(false);
        loaded->meshes.push_back(std::move(mesh));
    }
    for (const auto& data : contents->materials) {
        auto material = std::make_shared<Material>(data.shader, data.name);
        for (const auto& [name, color] : data.colors)
            material->SetColor(name, color);
        for (const auto& [name, value] : data.floats)
            material->SetFloat(name, value);
        for (const auto& slot : data.textures) {
            // The texture is an optional index, so index 0 is a real texture and an absent one
            // sets the slot to null.
            material->SetTexture(slot.property,
                                 slot.texture ? loaded->textures[*slot.texture] : nullptr);
            material->SetTextureScale(slot.property, slot.scale);
            material->SetTextureOffset(slot.property, slot.offset);
        }
        loaded->materials.push_back(std::move(material));
    }
    // Drops the contents' own hold on the bytes and the descriptions that are now built. Objects,
    // scenes and audio clips stay, because the scene jobs read them later.
    contents->bytes.reset();
    contents->images.clear();
    contents->textures.clear();
    contents->meshes.clear();
    contents->materials.clear();
    loaded->contents = std::move(contents);
    return loaded;
}

// Builds one scene of a bundle, a bounded number of objects per step, parents before children.
class BundleSceneJob final : public SceneLoadJob {
  public:
    BundleSceneJob(std::shared_ptr<Loaded> loaded, size_t scene)
        : _loaded(std::move(loaded)), _scene(_loaded->contents->scenes[scene]) {
        // The pending list is a stack, so the roots go on in reverse: for roots A and B, B is
        // pushed first and A is popped first. A's whole subtree is then made before B.
        for (auto root = _scene.roots.rbegin(); root != _scene.roots.rend(); ++root)
            _pending.push_back({*root, nullptr, true});
    }

    // Returns the progress of the load, with 1 meaning that nothing is left to build.
    float Step(Scene target) override {
        if (_loaded->unloaded)
            return 1.0f;  // the bundle went meanwhile; the scene keeps what was built
        for (int made = 0; made < kObjectsPerStep && !_pending.empty(); ++made) {
            Pending next = _pending.back();
            _pending.pop_back();
            if (!next.root && !next.parent)
                continue;  // its parent was destroyed while the scene was being built
            SceneObject* object = Make(target, next.object, next.parent.Get());
            const auto& children = _loaded->contents->objects[next.object].children;
            // Reversed for the same reason as the roots, so that siblings are created in the
            // bundle's order.
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                _pending.push_back({*child, object, false});
            ++_made;
        }
        if (_pending.empty())
            return 1.0f;
        // Objects dropped with a destroyed parent are not counted, so progress may jump to 1 at
        // the end. With 1024 objects and none dropped, the first step returns 256 / 1024 = 0.25.
        return static_cast<float>(_made) / static_cast<float>(_scene.objectCount);
    }

  private:
    static constexpr int kObjectsPerStep = 256;
    // An object still to be made. The parent is a Ref because it may be destroyed between two
    // steps; the root flag tells an object that never had a parent from one that lost it.
    struct Pending {
        size_t object;
        Ref<SceneObject> parent;
        bool root;
    };

    SceneObject* Make(Scene target, size_t index, SceneObject* parent) {
        const BundleContents::ObjectData& data = _loaded->contents->objects[index];
        SceneObject* object =
            parent ? SceneObject::Create(data.name, parent) : target.CreateObject(data.name);
        // Only roots are recorded; Unload destroys the built objects through them.
        if (!parent)
            _loaded->roots.emplace_back(object);
        object->SetTag(data.tag);
        Transform& transform = object->GetTransform();
        transform.SetLocalPosition(data.position);
        transform.SetLocalRotation(data.rotation);
        transform.SetLocalScale(data.scale);
        if (!data.active)
            object->SetActive(false);
        // Components come last, so each one joins an object that already has its tag, transform
        // and active state.
        for (const auto& component : data.components) {
            if (auto made = MakeComponent(component, object->Description()))
                object->AddComponent(std::move(made));
        }
        return object;
    }

    // Fills in the component completely before it is attached to its object. A field that cannot
    // be set is logged with its owner and the rest still go on; an unregistered type throws.
    std::unique_ptr<Component> MakeComponent(const BundleContents::ComponentData& data,
                                             const std::string& owner) {
        std::unique_ptr<Component> component = ComponentTypes::Create(data.type);
        if (!component)
            throw InvalidOperationException("The component type '" + data.type +
                                            "' was unregistered while its bundle was loaded.");
        // The bundle's values were checked against the declared types when it was read.
        FieldWriter fields(data.fields, [&](std::string_view name, const std::exception& error) {
            Log::Warning("Could not set " + data.type + "." + std::string(name) + " of " + owner +
                         ": " + error.what());
        });
        component->VisitOwnFields(fields);
        // Here and below, a value absent from the bundle leaves the component's own default. The
        // casts are independent tests, so a component gets each setting whose type it matches.
        if (auto* behaviour = dynamic_cast<Behaviour*>(component.get()); behaviour && data.enabled)
            behaviour->SetEnabled(*data.enabled);
        if (auto* source = dynamic_cast<AudioSource*>(component.get()); source && data.clip)
            source->SetClip(_loaded->contents->audioClips[*data.clip]);
        if (auto* filter = dynamic_cast<MeshFilter*>(component.get()); filter && data.mesh)
            filter->SetSharedMesh(_loaded->meshes[*data.mesh]);
        if (auto* renderer = dynamic_cast<MeshRenderer*>(component.get())) {
            std::vector<std::shared_ptr<Material>> materials;
            for (size_t material : data.materials)
                materials.push_back(_loaded->materials[material]);
            // Set even when the list is empty, so a renderer without materials in the bundle ends
            // up with none.
            renderer->SetSharedMaterials(std::move(materials));
            if (data.castShadows)
                renderer->SetCastShadows(*data.castShadows);
        }
        return component;
    }

    // Must be declared before _scene, whose initialiser reads through it: members are initialised
    // in the order of their declaration.
    std::shared_ptr<Loaded> _loaded;
    const BundleContents::SceneData& _scene;  // kept alive by _loaded
    std::vector<Pending> _pending;
    size_t _made = 0;
};

}  // namespace

// The scene bundles of one run: the reads under way, stepped at the start of every frame before
// the scene loads, and the bundles whose scenes the run's scene manager knows. A service of the
// run: when the run ends, the reads still under way fail, and what the bundles registered went
// with the run's scenes.
class AssetBundleLoads final : public Subsystem {
  public:
    static constexpr ServiceStage kServiceStage = ServiceStage::Loading;

    AssetBundleLoads() = default;
    AssetBundleLoads(const AssetBundleLoads&) = delete;
    AssetBundleLoads& operator=(const AssetBundleLoads&) = delete;
    // Failing the requests completes them, so a caller still holding one sees an error instead of
    // waiting for frames that will not come.
    ~AssetBundleLoads() override {
        for (auto& stale : _pending)
            stale->Fail(std::make_exception_ptr(
                InvalidOperationException("The engine stopped before the scene bundle was read.")));
    }

    void Add(std::shared_ptr<AssetBundleCreateRequest> request) {
        _pending.push_back(std::move(request));
    }

    // The plain pointer does not outlive its bundle here, because the bundle's destructor calls
    // Unload, which forgets it.
    void Registered(const AssetBundle& bundle) { _registered.push_back(&bundle); }
    // Whether `bundle` registered its scenes in this run; from now on it counts as not.
    bool Forget(const AssetBundle& bundle) { return std::erase(_registered, &bundle) > 0; }

    void BeginFrame() override {
        for (auto& request : _pending)
            request->Step();
        // Finished requests are removed after the loop, as erasing inside it would upset the
        // iteration. A caller's shared pointer keeps the request and its result.
        std::erase_if(_pending, [](const auto& request) { return request->IsDone(); });
    }

  private:
    std::vector<std::shared_ptr<AssetBundleCreateRequest>> _pending;
    std::vector<const AssetBundle*> _registered;
};

AssetBundleCreateRequest::AssetBundleCreateRequest(
    std::shared_ptr<const std::vector<uint8_t>> bytes)
    : _byteCount(bytes ? bytes->size() : 0),
      _reader(std::make_unique<SceneBundleReader>(std::move(bytes))) {}

// Defined here because the header only declares SceneBundleReader, and the unique_ptr needs the
// complete type to delete it.
AssetBundleCreateRequest::~AssetBundleCreateRequest() = default;

// Advances the reader by one step. The reader exists only while reading is under way, so a null
// one means that the request has already finished or failed.
void AssetBundleCreateRequest::Step() {
    if (!_reader)
        return;
    try {
        const float progress = _reader->Step();
        ++_steps;
        if (!_reader->IsDone()) {
            // Scaled to leave room for building the bundle in the last step: a reader at 0.5 shows
            // as 0.475.
            SetProgress(0.95f * progress);
            return;
        }
        // Building the assets and registering the scenes happen inside this constructor, so their
        // exceptions also become the request's error.
        _bundle = std::shared_ptr<AssetBundle>(new AssetBundle(_reader->Contents()));
        _reader.reset();
        if (Application::IsDevelopmentBuild()) {
            // Where the wait before a model's scene goes: reading its bundle is one part.
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - _started).count();
            char figures[96];
            std::snprintf(figures, sizeof figures,
                          "Read a scene bundle of %.1f MB in %.3f s (%d frames)",
                          static_cast<double>(_byteCount) / 1e6, seconds, _steps);
            Log::Info(figures);
        }
        Complete();
    } catch (...) {
        Fail(std::current_exception());
    }
}

// The error is stored before Complete, so code that reacts to completion can already read it.
void AssetBundleCreateRequest::Fail(std::exception_ptr error) {
    _error = std::move(error);
    _reader.reset();
    Complete();
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(
    std::shared_ptr<const std::vector<uint8_t>> bytes) {
    std::shared_ptr<AssetBundleCreateRequest> request(
        new AssetBundleCreateRequest(std::move(bytes)));
    // Needs a running engine, since the service's BeginFrame drives the reading. The service holds
    // the request too, so reading continues even if the caller drops it.
    Runtime::Current().Service<AssetBundleLoads>().Add(request);
    return request;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::filesystem::path& file) {
    // Opening at the end makes tellg give the file's size; the seek back to 0 must come before the
    // read.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
        // Existence is checked only after the open has failed, to choose between the two
        // exceptions.
        if (!std::filesystem::exists(file))
            throw FileNotFoundException("Could not find file '" + file.string() + "'.");
        throw IOException("Could not read '" + file.string() + "'.");
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes->data()),
                 static_cast<std::streamsize>(bytes->size())))
        throw IOException("Could not read '" + file.string() + "'.");
    std::shared_ptr<BundleContents> contents;
    try {
        contents = SceneBundleReader::Read(std::move(bytes));
    } catch (const FormatException& error) {
        // Adds the file's path to the reader's message; exceptions of other types pass through
        // unchanged.
        throw FormatException(file.string() + ": " + error.what());
    }
    return std::shared_ptr<AssetBundle>(new AssetBundle(std::move(contents)));
}

namespace {

// The bundles alive now, in the order they were made; main thread only, like loading.
std::vector<AssetBundle*>& LiveBundles() {
    static std::vector<AssetBundle*> bundles;
    return bundles;
}

}  // namespace

// Builds the assets first, then registers each scene if an engine is running. The scene paths are
// collected either way, so a tool can still list them.
AssetBundle::AssetBundle(std::shared_ptr<BundleContents> contents)
    : _loaded(BuildAssets(std::move(contents))) {
    const auto& scenes = _loaded->contents->scenes;
    for (size_t i = 0; i < scenes.size(); ++i) {
        _scenePaths.push_back(scenes[i].path);
        if (!Runtime::Exists())
            continue;  // a tool reading bundles without an engine running
        // The source captures the shared Loaded and not the bundle, so a job it creates can
        // outlast the bundle object.
        SceneManager::RegisterSceneSource(scenes[i].name, scenes[i].path, [loaded = _loaded, i] {
            return std::make_unique<BundleSceneJob>(loaded, i);
        });
    }
    if (Runtime::Exists())
        Runtime::Current().Service<AssetBundleLoads>().Registered(*this);
    LiveBundles().push_back(this);  // last: a constructor that throws leaves nothing behind
}

AssetBundle::~AssetBundle() {
    // Objects already built from the bundle stay in their scenes.
    Unload(false);
    auto& live = LiveBundles();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllLoadedObjects) {
    // Bundles that were unloaded but not yet destroyed are still in this list; Unload returns at
    // once for them.
    for (AssetBundle* bundle : LiveBundles())
        bundle->Unload(unloadAllLoadedObjects);
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    return _scenePaths;
}

// Works once; later calls find no Loaded and do nothing.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!_loaded)
        return;
    AssetBundleLoads* run =
        Runtime::Exists() ? Runtime::Current().FindService<AssetBundleLoads>() : nullptr;
    // False when the bundle was registered in a run that has since ended, or in none. Its scene
    // sources and objects are then not the current run's, so both are left alone.
    const bool registered = run && run->Forget(*this);
    if (registered) {
        for (const std::string& path : _scenePaths)
            SceneManager::UnregisterSceneSource(path);
    }
    // A scene job may still share this Loaded, so resetting the pointer alone would not stop it.
    _loaded->unloaded = true;
    if (unloadAllLoadedObjects && registered) {
        for (const Ref<SceneObject>& root : _loaded->roots)
            Destroy(root.Get());
    }
    // Emptied by hand because a job's share would otherwise keep the assets alive. Those that
    // objects still use survive through the objects' own pointers.
    _loaded->roots.clear();
    _loaded->textures.clear();
    _loaded->meshes.clear();
    _loaded->materials.clear();
    _loaded.reset();
}

}  // namespace Engine
