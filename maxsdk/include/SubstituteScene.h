// The substitute scene: an in-memory 3ds Max scene behind the IGame
// interfaces, and the host-side state a running 3ds Max would hold (the
// current scene, the application interface, the IGame error callback).
//
// The global state lives in this shared library, so the host program, the
// plug-in and the core library all see one current scene per process.
//
// Building a scene (tests use this directly):
//
//   maxsub::Scene scene;
//   scene.setAnimRange(0, 3);                          // frames, 30 fps
//   maxsub::Node& root = scene.addNode(L"b", maxsub::Kind::Bone);
//   maxsub::Node& spine = scene.addNode(L"bau_Spine", maxsub::Kind::Bone, &root);
//   spine.setLocalTrack([](TimeValue t) {
//       return GMatrix::FromTRS(Point3(0, 0, 10 + t / 160.f), Quat()); });
//   maxsub::Node& quad = scene.addNode(L"quad", maxsub::Kind::Mesh);
//   quad.mesh().addQuad(Point3(0,0,0), Point3(1,0,0), Point3(1,1,0), Point3(0,1,0));
//   quad.mesh().skin().bind(0, {{root.id(), 1.f}});
//   maxsub::ScopedCurrentScene current(scene);        // GetIGameInterface() -> scene
//
// Values a lookup cannot supply: GetVertex/GetNormal give 0,0,0, a colour
// lookup gives white (1,1,1) and an alpha lookup 1.0, each with result false
// and an IGame error raised. A mesh without any colour or alpha list gives
// white and 1.0 for every index without raising an error. A mesh without
// normals gets area-weighted vertex normals when its data is initialised.
#pragma once

#include "IGame/IGame.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace maxsub
{

enum class Kind { Other = 0, Light = 1, Mesh = 2, Spline = 3, Camera = 4, Helper = 5, Bone = 6 };

class Scene;
class Node;

class Property : public IGameProperty
{
public:
	Property(std::wstring name, Point3 value) : Name(std::move(name)), Value(value) {}
	const MCHAR* GetName() override { return Name.c_str(); }
	bool GetPropertyValue(Point3& value, TimeValue t = TIME_NegInfinity) override;
	bool GetPropertyValue(float& value, TimeValue t = TIME_NegInfinity, bool percentage = false) override;
private:
	std::wstring Name;
	Point3 Value; // a float property keeps its value in x
};

class TextureMap : public IGameTextureMap
{
public:
	TextureMap(bool bitmap, std::wstring pathOrName, int slot = -1)
		: Bitmap(bitmap), Path(std::move(pathOrName)), Slot(slot) {}
	bool IsEntitySupported() override { return Bitmap; }
	const MCHAR* GetTextureName() override { return Path.c_str(); }
	const MCHAR* GetBitmapFileName() override { return Bitmap ? Path.c_str() : nullptr; }
	int GetStdMapSlot() override { return Slot; }
private:
	bool Bitmap;
	std::wstring Path;
	int Slot;
};

// The 3ds Max material behind a substitute material: a standard material,
// or a multi-material.
class MaxMaterial : public StdMat
{
public:
	explicit MaxMaterial(bool multi) : Multi(multi) {}
	Class_ID ClassID() override { return Class_ID(Multi ? MULTI_CLASS_ID : DMTL_CLASS_ID, 0); }
	BOOL GetTwoSided() override { return TwoSided ? TRUE : FALSE; }
	int GetTransparencyType() override { return Transparency; }
	bool Multi;
	bool TwoSided = false;
	int Transparency = TRANSP_FILTER;
};

class Material : public IGameMaterial
{
public:
	explicit Material(std::wstring name) : Name(std::move(name)) {}

	// Builder.
	// A bitmap map in the standard material's `slot` (ID_DI, ID_OP, ...; -1
	// for none).
	Material& addBitmap(const std::wstring& path, int slot = -1);
	Material& addProceduralMap(const std::wstring& name = L"Noise");
	Material& setAmbient(const Point3& c) { return setColour(Ambient, L"Ambient", c); }
	Material& setDiffuse(const Point3& c) { return setColour(Diffuse, L"Diffuse", c); }
	Material& setSpecular(const Point3& c) { return setColour(Specular, L"Specular", c); }
	Material& setEmissive(const Point3& c) { return setColour(Emissive, L"Emissive", c); }
	Material& setOpacity(float o);
	// The standard material's two-sided flag and transparency type
	// (TRANSP_FILTER unless set).
	Material& setTwoSided(bool twoSided) { Max.TwoSided = twoSided; return *this; }
	Material& setTransparencyType(int type) { Max.Transparency = type; return *this; }
	// Makes this a multi-material and adds a sub-material with the given ID.
	Material& addSubMaterial(const std::wstring& name, int id);
	Material* subMaterialForId(int matID);

	// IGameMaterial.
	const MCHAR* GetMaterialName() override { return Name.c_str(); }
	Mtl* GetMaxMaterial() override { Max.Multi = Multi; return &Max; }
	bool IsMultiType() override { return Multi; }
	int GetSubMaterialCount() override { return (int)Subs.size(); }
	IGameMaterial* GetSubMaterial(int index) override;
	int GetMaterialID(int subIndex) override;
	int GetNumberOfTextureMaps() override { return (int)Maps.size(); }
	IGameTextureMap* GetIGameTextureMap(int index) override;
	IGameProperty* GetAmbientData() override { return Ambient.get(); }
	IGameProperty* GetDiffuseData() override { return Diffuse.get(); }
	IGameProperty* GetSpecularData() override { return Specular.get(); }
	IGameProperty* GetEmissiveData() override { return Emissive.get(); }
	IGameProperty* GetOpacityData() override { return Opacity.get(); }

private:
	Material& setColour(std::unique_ptr<Property>& slot, const wchar_t* name, const Point3& c);
	std::wstring Name;
	bool Multi = false;
	std::vector<std::unique_ptr<TextureMap>> Maps;
	std::vector<std::pair<int, std::unique_ptr<Material>>> Subs;
	std::unique_ptr<Property> Ambient, Diffuse, Specular, Emissive, Opacity;
	MaxMaterial Max{false};
};

class Skin : public IGameSkin
{
public:
	explicit Skin(Scene* scene) : Owner(scene) {}
	// Binds a vertex to (node id, weight) pairs in skin order; exactly one
	// pair makes the vertex rigid.
	void bind(int vertex, const std::vector<std::pair<int, float>>& bones);
	// Where a bone stood when the mesh was bound to it, in the mesh's object
	// space (the bind pose a scene file gives); the first one set stays.
	// Null for a bone without one.
	void setBoneBind(int boneId, const GMatrix& inMesh) { BoneBinds.emplace(boneId, inMesh); }
	const GMatrix* boneBind(int boneId) const
	{
		auto it = BoneBinds.find(boneId);
		return it == BoneBinds.end() ? nullptr : &it->second;
	}
	// Every bind pose set, by bone id.
	const std::map<int, GMatrix>& boneBinds() const { return BoneBinds; }
	// Room for this many vertices and (node id, weight) pairs in all.
	void reserve(size_t vertices, size_t pairs);

	int GetNumOfSkinnedVerts() override { return (int)Spans.size(); }
	VertexType GetVertexType(int vertex) override;
	int GetNumberOfBones(int vertex) override;
	int GetBoneID(int vertex, int boneIndex) override;
	float GetWeight(int vertex, int boneIndex) override;
	IGameNode* GetIGameBone(int vertex, int boneIndex) override;

private:
	const std::pair<int, float>* binding(int vertex, int boneIndex) const;
	Scene* Owner;
	// Vertex v's pairs are Pairs[Spans[v].first .. + Spans[v].second): one
	// array for the whole skin, not one per vertex. Binding a vertex again
	// appends its new pairs.
	std::vector<std::pair<uint32_t, uint32_t>> Spans;
	std::vector<std::pair<int, float>> Pairs;
	std::map<int, GMatrix> BoneBinds;
};

class Mesh : public IGameMesh
{
public:
	Mesh(Node* owner, Kind kind) : Owner(owner), ObjectKind(kind) {}

	// Builder; each returns the index of what it added.
	int addVertex(const Point3& p);
	int addNormal(const Point3& n);
	int addColor(const Point3& c);
	int addAlpha(float a);
	// A triangle whose normal, colour and alpha indices equal its vertex indices.
	int addFace(int a, int b, int c, int matID = 0);
	// Room for this many vertices (with their normals, colours, alphas and
	// map vertices) and faces in all.
	void reserve(size_t vertices, size_t faces);
	// Four vertices and two triangles (a b c, a c d); returns the first vertex.
	int addQuad(const Point3& a, const Point3& b, const Point3& c, const Point3& d, int matID = 0);
	FaceEx& face(int i) { return Faces[(size_t)i]; }
	// Map vertex of a channel (channels become active on first use).
	void setMapVertex(int channel, int index, float u, float v);
	Skin& skin();
	// The stored vertices and normals, in the node's own space, unconverted.
	Point3 vertexAt(int index) const { return Verts[(size_t)index]; }
	void setVertex(int index, const Point3& p) { Verts[(size_t)index] = p; }
	Point3 normalAt(int index) const { return Normals[(size_t)index]; }
	void setNormal(int index, const Point3& n) { Normals[(size_t)index] = n; }
	void setInitializeFails(bool fails) { InitFails = fails; }
	bool initialized() const { return Initialized; }
	bool optimizedNormals() const { return OptimizedNormals; }

	// IGameObject.
	ObjectTypes GetIGameType() override { return (ObjectTypes)ObjectKind; }
	bool InitializeData() override;
	IGameSkin* GetIGameSkin() override { return SkinData.get(); }
	bool IsObjectSkinned() override { return SkinData != nullptr; }

	// IGameMesh.
	void SetCreateOptimizedNormalList() override { OptimizedNormals = true; }
	int GetNumberOfVerts() override { return (int)Verts.size(); }
	int GetNumberOfFaces() override { return (int)Faces.size(); }
	int GetNumberOfNormals() override { return (int)Normals.size(); }
	int GetNumberOfColorVerts() override { return (int)Colors.size(); }
	int GetNumberOfAlphaVerts() override { return (int)Alphas.size(); }
	Tab<int> GetActiveMapChannelNum() override;
	bool GetVertex(int index, Point3& vert, bool objectSpace = false) override;
	bool GetNormal(int index, Point3& norm, bool objectSpace = false) override;
	bool GetColorVertex(int index, Point3& col) override;
	bool GetAlphaVertex(int index, float& alpha) override;
	bool GetMapVertex(int channel, int index, Point3& p) override;
	FaceEx* GetFace(int index) override;
	IGameMaterial* GetMaterialFromFace(FaceEx* face) override;

private:
	Node* Owner;
	Kind ObjectKind;
	bool InitFails = false;
	bool Initialized = false;
	bool OptimizedNormals = false;
	std::vector<Point3> Verts, Normals, Colors;
	std::vector<float> Alphas;
	std::vector<FaceEx> Faces;
	std::map<int, std::vector<std::pair<bool, Point3>>> Channels;
	size_t ReservedVerts = 0;
	std::unique_ptr<Skin> SkinData;

	// The owner's world transform at the scene's static time and its
	// inverse, computed once for all the vertices and normals read while no
	// transform changes (see transformRevision in Scene.cpp).
	struct SWorldCache
	{
		const Scene* ForScene = nullptr;
		TimeValue Time = 0;
		unsigned Revision = 0;
		GMatrix World, Inverse;
	};
	const SWorldCache& worldCache(Scene& scene) const;
	mutable SWorldCache WorldCache;
};

// Bone and helper objects: a display mesh decides whether a bone is read.
class SupportObject : public IGameSupportObject
{
public:
	SupportObject(Node* owner, Kind kind) : ObjectKind(kind), Display(owner, Kind::Mesh) {}
	ObjectTypes GetIGameType() override { return (ObjectTypes)ObjectKind; }
	bool InitializeData() override { return true; }
	IGameSkin* GetIGameSkin() override { return nullptr; }
	bool IsObjectSkinned() override { return false; }
	IGameMesh* GetMeshObject() override { return &Display; }
	Mesh& display() { return Display; }
private:
	Kind ObjectKind;
	Mesh Display;
};

class OtherObject : public IGameObject
{
public:
	explicit OtherObject(Kind kind) : ObjectKind(kind) {}
	ObjectTypes GetIGameType() override { return (ObjectTypes)ObjectKind; }
	bool InitializeData() override { return true; }
	IGameSkin* GetIGameSkin() override { return nullptr; }
	bool IsObjectSkinned() override { return false; }
private:
	Kind ObjectKind;
};

typedef std::function<GMatrix(TimeValue)> Track;

class Node : public IGameNode, public INode
{
public:
	Node(Scene* scene, int id, std::wstring name, Kind kind, Node* parent);

	// Builder.
	Node& setLocal(const GMatrix& local);
	Node& setLocalTrack(Track track);
	Node& select(bool selected = true) { Selected = selected; return *this; }
	Node& setTarget(bool target = true) { Target = target; return *this; }
	Node& setGroupOwner(bool owner = true) { GroupOwner = owner; return *this; }
	Node& setHidden(bool hidden = true) { Hidden = hidden; return *this; }
	Node& setMaterial(Material* material, int index);
	Node& rename(const std::wstring& name) { Name = name; return *this; }
	// The "User Defined" text (see INode::GetUserPropBuffer).
	Node& setUserProps(const std::wstring& text) { UserProps = text; return *this; }
	const std::wstring& userProps() const { return UserProps; }
	// Moves the node under `parent` (null: top level), after its last child.
	// The local transform is kept as it is.
	Node& setParent(Node* parent);
	// The mesh of a mesh node, or the display mesh of a bone or helper.
	Mesh& mesh();
	int id() const { return Id; }
	const std::wstring& name() const { return Name; }
	Node* parent() const { return Parent; }
	Kind kind() const { return ObjectKind; }
	bool selected() const { return Selected; }
	Material* material() const { return NodeMaterial; }
	const std::vector<Node*>& children() const { return Children; }
	int releaseCount() const { return Releases; }
	Scene* scene() const { return Owner; }
	bool removed() const { return Removed; }

	// Unconverted transforms, in 3ds Max's own system.
	GMatrix localAt(TimeValue t) const;
	// The local transform as it stands now, as a track of its own.
	Track currentTrack() const
	{
		if (LocalTrack)
			return LocalTrack;
		const GMatrix local = Local;
		return [local](TimeValue) { return local; };
	}
	GMatrix worldAt(TimeValue t) const;

	// IGameNode.
	IGameObject* GetIGameObject() override;
	void ReleaseIGameObject() override { ++Releases; }
	const MCHAR* GetName() override { return Name.c_str(); }
	int GetNodeID() override { return Id; }
	IGameNode* GetNodeParent() override { return ViewParent; }
	int GetChildCount() override { return (int)ViewChildren.size(); }
	IGameNode* GetNodeChild(int index) override;
	int GetMaterialIndex() override { return MaterialIndex; }
	IGameMaterial* GetNodeMaterial() override { return NodeMaterial; }
	GMatrix GetLocalTM(TimeValue t = TIME_NegInfinity) override;
	GMatrix GetWorldTM(TimeValue t = TIME_NegInfinity) override;
	bool IsTarget() override { return Target; }
	bool IsGroupOwner() override { return GroupOwner; }
	bool IsNodeHidden() override { return Hidden; }
	INode* GetMaxNode() override { return this; }

	// INode.
	void GetUserPropBuffer(MSTR& buf) override { buf = UserProps; }

private:
	friend class Scene;
	Scene* Owner;
	int Id;
	std::wstring Name;
	Kind ObjectKind;
	Node* Parent;
	std::vector<Node*> Children;
	Node* ViewParent = nullptr;
	std::vector<Node*> ViewChildren;
	bool Selected = false, Target = false, GroupOwner = false, Hidden = false;
	int MaterialIndex = -1;
	Material* NodeMaterial = nullptr;
	GMatrix Local;
	Track LocalTrack;
	// The track's last two answers: a world transform asks every ancestor
	// for its local one at the same time, bone after bone, and a track
	// samples and decomposes its keys each time it is asked. Valid while
	// no node's transform or parent has changed since.
	struct SLocalMemo
	{
		TimeValue Time = 0;
		unsigned Revision = 0;
		GMatrix Matrix;
	};
	mutable SLocalMemo LocalMemo[2];
	mutable unsigned char LocalMemoNext = 0;
	std::wstring UserProps;
	std::unique_ptr<IGameObject> Object;
	Mesh* MeshPart = nullptr;
	int Releases = 0;
	bool Removed = false;
};

class ConversionManager : public IGameConversionManager
{
public:
	ConversionManager();
	void SetCoordSystem(CoordSystem system) override;
	void SetUserCoordSystem(UserCoord uc) override;
	CoordSystem GetCoordSystem() override { return System; }
	UserCoord GetUserCoordSystem() override { return User; }

	Point3 point(const Point3& p) const;      // positions
	Point3 vector(const Point3& v) const;     // normals and directions
	GMatrix matrix(const GMatrix& m) const;   // transforms, as a change of basis
	Point3 uv(const Point3& uvw) const;       // texture coordinates
	int setCount() const { return SetCalls; }

private:
	void rebuild();
	CoordSystem System;
	UserCoord User;
	float C[3][3]; // p' = p C
	int SetCalls = 0;
};

class Scene : public IGameScene
{
public:
	Scene();
	~Scene() override;
	Scene(const Scene&) = delete;
	Scene& operator=(const Scene&) = delete;

	// Builder. Node ids are 1, 2, 3, ... in creation order.
	Node& addNode(const std::wstring& name, Kind kind, Node* parent = nullptr);
	// A root material; its index in the root list is returned by rootIndex.
	Material& addMaterial(const std::wstring& name);
	int rootIndex(const Material* material) const;
	void setFileName(const std::wstring& name) { FileName = name; }
	// A folder of files the scene's bitmaps point into (media an importer
	// took out of the scene file), removed with the scene.
	void ownFolder(const std::string& path) { OwnedFolders.push_back(path); }
	void setFrameRate(int fps);
	void setAnimRange(int startFrame, int endFrame);
	void setAnimRangeTicks(TimeValue start, TimeValue end) { Range = Interval(start, end); }

	// Takes a node without children out of the scene: it leaves its parent
	// and the IGame view, and no lookup finds it again. Its id stays unused.
	void removeNode(Node& node);

	Node* findNode(const std::wstring& name) const;
	Node* findNode(int id) const;
	// Where a bone stood in world space when a mesh was bound to it: the
	// first skinned mesh that knows its bind pose, placed as it stands at
	// time 0. False when no mesh does.
	bool boundWorld(const Node& bone, GMatrix& world) const;
	// boundWorld of every bone at once, by node id: one walk over the scene,
	// for callers that ask for many bones.
	std::unordered_map<int, GMatrix> boundWorlds() const;
	const std::vector<std::unique_ptr<Node>>& nodes() const { return Nodes; }
	int frameRate() const { return FrameRate; }
	int ticksPerFrame() const { return TICKS_PER_SECOND / (FrameRate > 0 ? FrameRate : 30); }
	Interval animRange() const { return Range; }
	TimeValue staticTime() const { return StaticFrame * ticksPerFrame(); }
	ConversionManager& conversion() { return Conversion; }
	bool initialised() const { return Initialised; }
	bool selectionOnly() const { return SelectionOnly; }
	int initialiseCount() const { return InitCalls; }
	int releaseCount() const { return ReleaseCalls; }

	// IGameScene.
	bool InitialiseIGame(bool selected = false) override;
	void SetStaticFrame(int frame) override { StaticFrame = frame; }
	const MCHAR* GetSceneFileName() override { return FileName.c_str(); }
	TimeValue GetSceneStartTime() override { return Range.Start(); }
	TimeValue GetSceneEndTime() override { return Range.End(); }
	int GetSceneTicks() override { return ticksPerFrame(); }
	int GetRootMaterialCount() override { return (int)Materials.size(); }
	IGameMaterial* GetRootMaterial(int index) override;
	int GetTopLevelNodeCount() override { return (int)TopLevel.size(); }
	IGameNode* GetTopLevelNode(int index) override;
	int GetTotalNodeCount() override { return (int)Nodes.size(); }
	void ReleaseIGame() override;

private:
	std::wstring FileName;
	std::vector<std::string> OwnedFolders;
	int FrameRate = 30;
	Interval Range;
	int StaticFrame = 0;
	bool Initialised = false;
	bool SelectionOnly = false;
	int InitCalls = 0, ReleaseCalls = 0;
	std::vector<std::unique_ptr<Node>> Nodes;
	std::vector<std::unique_ptr<Material>> Materials;
	std::vector<Node*> TopLevel;
	ConversionManager Conversion;
};

// The application interface of the stand-in host.
class Host : public Interface
{
public:
	explicit Host(std::wstring rootDir = L"") : RootDir(std::move(rootDir)) {}
	const MCHAR* GetDir(int which) override;
	Interval GetAnimRange() override;
	HWND GetMAXHWnd() override { return nullptr; }
	void ReportProblem(int severity, const MCHAR* text) override;
	void setRootDir(const std::wstring& dir) { RootDir = dir; }
	struct Problem
	{
		int Severity;
		std::string Text;   // UTF-8
	};
	// What plug-ins reported, in order.
	const std::vector<Problem>& problems() const { return Problems; }
private:
	std::wstring RootDir;
	std::vector<Problem> Problems;
};

// Process-wide state, as 3ds Max holds it.
void setCurrentScene(Scene* scene);
Scene* currentScene();
void setCoreInterface(Interface* iface);
// Reports an error to the registered IGame error callback.
void raiseError(IGameError code, const std::wstring& text);
IGameErrorCallBack* errorCallback();

// Makes a scene (and optionally a host) current for a scope.
class ScopedCurrentScene
{
public:
	explicit ScopedCurrentScene(Scene& scene, Interface* host = nullptr);
	~ScopedCurrentScene();
private:
	Scene* PreviousScene;
	Interface* PreviousHost;
	bool HostSet;
};

} // namespace maxsub
