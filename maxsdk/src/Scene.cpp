/*
 * A substitute IGame scene. Scene owns the nodes and materials. Each Node holds a fixed or tracked
 * local transform, its parent and children, and an object (a Mesh, SupportObject or OtherObject).
 * A Mesh holds vertices, faces, map channels and an optional Skin. Getters read currentScene() for
 * the ConversionManager's axis mapping and for the static time, so the scene must be current when
 * they run. InitialiseIGame builds the view hierarchy that GetTopLevelNode and GetNodeChild read,
 * and ReleaseIGame clears it. Any change to a transform or a parent bumps TransformRevision, which
 * makes every cached world transform stale.
 */
#include "SubstituteScene.h"
#include "WideText.h"

#include <cmath>
#include <filesystem>

namespace maxsub
{

namespace
{

// Changes whenever a transform may have changed, so that cached world
// transforms are computed anew.
unsigned TransformRevision = 1;

} // namespace

// ---- properties, maps, materials -------------------------------------------

bool Property::GetPropertyValue(Point3& value, TimeValue)
{
	// Properties are constant, so the time is ignored.
	value = Value;
	return true;
}

bool Property::GetPropertyValue(float& value, TimeValue, bool percentage)
{
	// A float read uses x alone. Example: an opacity of 0.4 read as a percentage gives 40.
	value = percentage ? Value.x * 100.f : Value.x;
	return true;
}

Material& Material::addBitmap(const std::wstring& path, int slot)
{
	// Maps are indexed in the order they were added, and GetIGameTextureMap uses that index.
	Maps.push_back(std::make_unique<TextureMap>(true, path, slot));
	return *this;
}

Material& Material::addProceduralMap(const std::wstring& name)
{
	Maps.push_back(std::make_unique<TextureMap>(false, name));
	return *this;
}

Material& Material::setColour(std::unique_ptr<Property>& slot, const wchar_t* name, const Point3& c)
{
	slot = std::make_unique<Property>(name, c);
	return *this;
}

Material& Material::setOpacity(float o)
{
	Opacity = std::make_unique<Property>(L"Opacity", Point3(o, 0, 0));
	return *this;
}

// Returns the new sub-material, not this, so chained calls continue on the sub. Duplicate ids are
// kept, and subMaterialForId finds the first.
Material& Material::addSubMaterial(const std::wstring& name, int id)
{
	Multi = true;
	Subs.emplace_back(id, std::make_unique<Material>(name));
	return *Subs.back().second;
}

Material* Material::subMaterialForId(int matID)
{
	if (Subs.empty())
		return nullptr;
	for (auto& s : Subs)
		if (s.first == matID)
			return s.second.get();
	// With no exact id, the id wraps modulo the count. Example: with 3 subs, matID 5 picks index
	// 2, and matID -1 gives ((-1 % 3) + 3) % 3 = 2.
	const int n = (int)Subs.size();
	return Subs[(size_t)(((matID % n) + n) % n)].second.get();
}

IGameMaterial* Material::GetSubMaterial(int index)
{
	if (index < 0 || index >= (int)Subs.size())
	{
		raiseError(4, L"sub-material index out of range");
		return nullptr;
	}
	return Subs[(size_t)index].second.get();
}

int Material::GetMaterialID(int subIndex)
{
	// Returns -1 without raising an error, unlike GetSubMaterial.
	if (subIndex < 0 || subIndex >= (int)Subs.size())
		return -1;
	return Subs[(size_t)subIndex].first;
}

IGameTextureMap* Material::GetIGameTextureMap(int index)
{
	if (index < 0 || index >= (int)Maps.size())
		return nullptr;
	return Maps[(size_t)index].get();
}

// ---- skin ---------------------------------------------------------------------

void Skin::bind(int vertex, const std::vector<std::pair<int, float>>& bones)
{
	if (vertex < 0)
		return;
	// Each vertex's span is (offset into Pairs, count). Vertices skipped while growing get (0, 0).
	// Rebinding a vertex appends new pairs and leaves the old ones unreferenced.
	if ((size_t)vertex >= Spans.size())
		Spans.resize((size_t)vertex + 1, std::make_pair(0u, 0u));
	Spans[(size_t)vertex] = std::make_pair((uint32_t)Pairs.size(), (uint32_t)bones.size());
	Pairs.insert(Pairs.end(), bones.begin(), bones.end());
}

void Skin::reserve(size_t vertices, size_t pairs)
{
	Spans.reserve(vertices);
	Pairs.reserve(pairs);
}

IGameSkin::VertexType Skin::GetVertexType(int vertex)
{
	if (vertex < 0 || (size_t)vertex >= Spans.size())
		return IGAME_UNKNOWN;
	// Exactly one bone is rigid; any other count reports blended.
	return Spans[(size_t)vertex].second == 1 ? IGAME_RIGID : IGAME_RIGID_BLENDED;
}

int Skin::GetNumberOfBones(int vertex)
{
	if (vertex < 0 || (size_t)vertex >= Spans.size())
		return 0;
	return (int)Spans[(size_t)vertex].second;
}

const std::pair<int, float>* Skin::binding(int vertex, int boneIndex) const
{
	if (vertex < 0 || (size_t)vertex >= Spans.size())
		return nullptr;
	const auto& span = Spans[(size_t)vertex];
	// Checked against this vertex's own count, so the index stays within its run of Pairs.
	if (boneIndex < 0 || (uint32_t)boneIndex >= span.second)
		return nullptr;
	return &Pairs[span.first + (size_t)boneIndex];
}

int Skin::GetBoneID(int vertex, int boneIndex)
{
	const auto* b = binding(vertex, boneIndex);
	return b ? b->first : -1;
}

float Skin::GetWeight(int vertex, int boneIndex)
{
	const auto* b = binding(vertex, boneIndex);
	return b ? b->second : 0.f;
}

IGameNode* Skin::GetIGameBone(int vertex, int boneIndex)
{
	const auto* b = binding(vertex, boneIndex);
	// Bone ids are node ids, looked up through the owning scene.
	return b && Owner ? Owner->findNode(b->first) : nullptr;
}

// ---- mesh ----------------------------------------------------------------------

int Mesh::addVertex(const Point3& p)
{
	Verts.push_back(p);
	return (int)Verts.size() - 1;
}

int Mesh::addNormal(const Point3& n)
{
	Normals.push_back(n);
	return (int)Normals.size() - 1;
}

int Mesh::addColor(const Point3& c)
{
	Colors.push_back(c);
	return (int)Colors.size() - 1;
}

int Mesh::addAlpha(float a)
{
	Alphas.push_back(a);
	return (int)Alphas.size() - 1;
}

void Mesh::reserve(size_t vertices, size_t faces)
{
	Verts.reserve(vertices);
	Normals.reserve(vertices);
	Colors.reserve(vertices);
	Alphas.reserve(vertices);
	Faces.reserve(faces);
	// Remembered so that setMapVertex reserves the same size on a channel's first use.
	ReservedVerts = vertices;
}

int Mesh::addFace(int a, int b, int c, int matID)
{
	FaceEx f = {};
	const int v[3] = { a, b, c };
	for (int k = 0; k < 3; ++k)
		f.vert[k] = f.norm[k] = f.color[k] = f.alpha[k] = f.illum[k] = f.texCoord[k] = (DWORD)v[k];
	f.matID = matID;
	f.meshFaceIndex = (int)Faces.size();
	Faces.push_back(f);
	return (int)Faces.size() - 1;
}

int Mesh::addQuad(const Point3& a, const Point3& b, const Point3& c, const Point3& d, int matID)
{
	const int first = addVertex(a);
	addVertex(b);
	addVertex(c);
	addVertex(d);
	// Splits along the a-c diagonal. Example: with first = 0 the faces are (0,1,2) and (0,2,3).
	addFace(first, first + 1, first + 2, matID);
	addFace(first, first + 2, first + 3, matID);
	return first;
}

void Mesh::setMapVertex(int channel, int index, float u, float v)
{
	if (index < 0)
		return;
	// operator[] creates the channel on first use. Indices skipped while growing are marked unset,
	// so GetMapVertex reports false for them.
	auto& ch = Channels[channel];
	if (ch.empty())
		ch.reserve(ReservedVerts);
	if ((size_t)index >= ch.size())
		ch.resize((size_t)index + 1, std::make_pair(false, Point3()));
	ch[(size_t)index] = std::make_pair(true, Point3(u, v, 0));
}

Skin& Mesh::skin()
{
	// Created on first use with the owner's scene, so the skin can resolve bone ids to nodes.
	if (!SkinData)
		SkinData = std::make_unique<Skin>(Owner ? Owner->scene() : nullptr);
	return *SkinData;
}

bool Mesh::InitializeData()
{
	// When InitFails is set, raises error 1 and leaves Initialized false.
	if (InitFails)
	{
		raiseError(1, L"mesh data cannot be read");
		return false;
	}
	if (Normals.empty() && !Faces.empty())
	{
		// IGame always supplies normals: area-weighted vertex normals.
		std::vector<Point3> n(Verts.size());
		for (const FaceEx& f : Faces)
		{
			// Faces with an out-of-range vertex are skipped. The cross product's length is twice
			// the triangle's area, so unnormalised sums weight by area. Example: e1 = (1,0,0) and
			// e2 = (0,1,0) give (0,0,1), of length 1 for an area of 0.5.
			if (f.vert[0] >= Verts.size() || f.vert[1] >= Verts.size() || f.vert[2] >= Verts.size())
				continue;
			const Point3& a = Verts[f.vert[0]];
			const Point3& b = Verts[f.vert[1]];
			const Point3& c = Verts[f.vert[2]];
			const Point3 e1(b.x - a.x, b.y - a.y, b.z - a.z), e2(c.x - a.x, c.y - a.y, c.z - a.z);
			const Point3 cr(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
			for (int k = 0; k < 3; ++k)
			{
				Point3& t = n[f.vert[k]];
				t.x += cr.x; t.y += cr.y; t.z += cr.z;
			}
		}
		for (Point3& v : n)
		{
			const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
			// A vertex used by no face keeps a zero normal.
			if (len > 0)
				v = Point3(v.x / len, v.y / len, v.z / len);
		}
		Normals = n;
		// Normals now runs parallel to Verts, so each face's normal indices become its vertex
		// indices.
		for (FaceEx& f : Faces)
			for (int k = 0; k < 3; ++k)
				f.norm[k] = f.vert[k];
	}
	Initialized = true;
	return true;
}

Tab<int> Mesh::GetActiveMapChannelNum()
{
	Tab<int> t;
	for (const auto& ch : Channels)
		t.Append(ch.first);
	return t;
}

const Mesh::SWorldCache& Mesh::worldCache(Scene& scene) const
{
	const TimeValue t = scene.staticTime();
	// Recomputed only when the scene, the static time or the revision changes; otherwise the world
	// matrix and its inverse are reused across vertices.
	if (WorldCache.ForScene != &scene || WorldCache.Time != t || WorldCache.Revision != TransformRevision)
	{
		WorldCache.ForScene = &scene;
		WorldCache.Time = t;
		WorldCache.Revision = TransformRevision;
		WorldCache.World = Owner->worldAt(t);
		WorldCache.Inverse = WorldCache.World.Inverse();
	}
	return WorldCache;
}

bool Mesh::GetVertex(int index, Point3& vert, bool objectSpace)
{
	if (index < 0 || (size_t)index >= Verts.size())
	{
		vert = Point3();
		raiseError(2, L"vertex index out of range");
		return false;
	}
	Scene* scene = currentScene();
	Point3 p = Verts[(size_t)index];
	// World space needs both an owner and a current scene. The axis conversion applies in either
	// space.
	if (!objectSpace && Owner && scene)
		p = worldCache(*scene).World.PointTransform(p);
	vert = scene ? scene->conversion().point(p) : p;
	return true;
}

bool Mesh::GetNormal(int index, Point3& norm, bool objectSpace)
{
	if (index < 0 || (size_t)index >= Normals.size())
	{
		norm = Point3();
		raiseError(2, L"normal index out of range");
		return false;
	}
	Scene* scene = currentScene();
	Point3 n = Normals[(size_t)index];
	if (!objectSpace && Owner && scene)
	{
		// Normals follow the inverse transpose of the world transform.
		const GMatrix& inv = worldCache(*scene).Inverse;
		n = Point3(n.x * inv.m[0][0] + n.y * inv.m[0][1] + n.z * inv.m[0][2],
			n.x * inv.m[1][0] + n.y * inv.m[1][1] + n.z * inv.m[1][2],
			n.x * inv.m[2][0] + n.y * inv.m[2][1] + n.z * inv.m[2][2]);
		// Example: under a world scale of (2,1,1), the normal (1,1,0)/sqrt 2 becomes
		// (0.5,1,0)/sqrt 2, which renormalises to about (0.447, 0.894, 0). That is not simply the
		// scaled vector.
		const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
		if (len > 0)
			n = Point3(n.x / len, n.y / len, n.z / len);
	}
	norm = scene ? scene->conversion().vector(n) : n;
	return true;
}

bool Mesh::GetColorVertex(int index, Point3& col)
{
	// Written first, so a failed call still leaves white. Without colours, any non-negative index
	// succeeds with white.
	col = Point3(1, 1, 1);
	if (Colors.empty())
		return index >= 0;
	if (index < 0 || (size_t)index >= Colors.size())
	{
		raiseError(2, L"colour index out of range");
		return false;
	}
	col = Colors[(size_t)index];
	return true;
}

bool Mesh::GetAlphaVertex(int index, float& alpha)
{
	alpha = 1.f;
	if (Alphas.empty())
		return index >= 0;
	if (index < 0 || (size_t)index >= Alphas.size())
	{
		raiseError(2, L"alpha index out of range");
		return false;
	}
	alpha = Alphas[(size_t)index];
	return true;
}

bool Mesh::GetMapVertex(int channel, int index, Point3& p)
{
	auto it = Channels.find(channel);
	// An unknown channel, an index out of range or an unset entry returns false without raising an
	// error, and leaves p as it was.
	if (it == Channels.end() || index < 0 || (size_t)index >= it->second.size()
		|| !it->second[(size_t)index].first)
		return false;
	Scene* scene = currentScene();
	const Point3& uv = it->second[(size_t)index].second;
	p = scene ? scene->conversion().uv(uv) : uv;
	return true;
}

FaceEx* Mesh::GetFace(int index)
{
	if (index < 0 || (size_t)index >= Faces.size())
		return nullptr;
	return &Faces[(size_t)index];
}

IGameMaterial* Mesh::GetMaterialFromFace(FaceEx* face)
{
	Material* m = Owner ? Owner->material() : nullptr;
	// A null face returns the node's material as it is; a multi material picks its sub by the
	// face's matID.
	if (!m || !face)
		return m;
	if (m->IsMultiType())
		return m->subMaterialForId(face->matID);
	return m;
}

// ---- nodes -----------------------------------------------------------------------

Node::Node(Scene* scene, int id, std::wstring name, Kind kind, Node* parent)
	: Owner(scene), Id(id), Name(std::move(name)), ObjectKind(kind), Parent(parent)
{
	// Mesh nodes own a Mesh. Bones and helpers own a SupportObject whose display mesh serves as
	// MeshPart. Other kinds have no mesh until mesh() is called.
	switch (kind)
	{
	case Kind::Mesh:
	{
		auto mesh = std::make_unique<Mesh>(this, Kind::Mesh);
		MeshPart = mesh.get();
		Object = std::move(mesh);
		break;
	}
	case Kind::Bone:
	case Kind::Helper:
	{
		auto support = std::make_unique<SupportObject>(this, kind);
		MeshPart = &support->display();
		Object = std::move(support);
		break;
	}
	default:
		Object = std::make_unique<OtherObject>(kind);
		break;
	}
}

Node& Node::setLocal(const GMatrix& local)
{
	// The bump makes earlier memos and world caches stale. Dropping the track makes the fixed
	// matrix the one that counts.
	++TransformRevision;
	Local = local;
	LocalTrack = nullptr;
	return *this;
}

Node& Node::setLocalTrack(Track track)
{
	++TransformRevision;
	LocalTrack = std::move(track);
	return *this;
}

Node& Node::setMaterial(Material* material, int index)
{
	NodeMaterial = material;
	MaterialIndex = material ? index : -1;
	return *this;
}

Node& Node::setParent(Node* parent)
{
	// Walks up from the new parent; if this node is found, nothing changes. A null parent skips
	// the walk.
	for (const Node* p = parent; p; p = p->Parent)
		if (p == this)
			return *this; // a node never becomes its own ancestor
	if (Parent)
	{
		auto& siblings = Parent->Children;
		for (auto it = siblings.begin(); it != siblings.end(); ++it)
			if (*it == this)
			{
				siblings.erase(it);
				break;
			}
	}
	Parent = parent;
	if (parent)
		parent->Children.push_back(this);
	// World transforms cached before the move were computed under the old parent.
	++TransformRevision;
	return *this;
}

Mesh& Node::mesh()
{
	if (!MeshPart)
	{
		// Lights, cameras and others get a mesh only when a test asks.
		auto mesh = std::make_unique<Mesh>(this, ObjectKind);
		MeshPart = mesh.get();
		// Replacing Object destroys the object the node held before.
		Object = std::move(mesh);
	}
	return *MeshPart;
}

GMatrix Node::localAt(TimeValue t) const
{
	if (!LocalTrack)
		return Local;
	// Two slots per node, used alternately, so evaluating two times in turn (say 0 and 160) hits
	// on both. A hit needs the same time and the current revision.
	for (const SLocalMemo& memo : LocalMemo)
		if (memo.Revision == TransformRevision && memo.Time == t)
			return memo.Matrix;
	SLocalMemo& memo = LocalMemo[LocalMemoNext];
	LocalMemoNext ^= 1;
	memo.Matrix = LocalTrack(t);
	memo.Time = t;
	memo.Revision = TransformRevision;
	return memo.Matrix;
}

GMatrix Node::worldAt(TimeValue t) const
{
	GMatrix world = localAt(t);
	// Each ancestor's local is taken at the same t and multiplied on the right, so the child's own
	// local applies first.
	for (const Node* p = Parent; p; p = p->Parent)
		world = world * p->localAt(t);
	return world;
}

IGameObject* Node::GetIGameObject()
{
	return Object.get();
}

IGameNode* Node::GetNodeChild(int index)
{
	if (index < 0 || (size_t)index >= ViewChildren.size())
		return nullptr;
	return ViewChildren[(size_t)index];
}

static TimeValue resolveTime(TimeValue t, Scene* scene)
{
	// TIME_NegInfinity stands for the scene's static time, or 0 without a scene.
	if (t == TIME_NegInfinity)
		return scene ? scene->staticTime() : 0;
	return t;
}

GMatrix Node::GetLocalTM(TimeValue t)
{
	// Owner is dereferenced, so the node must belong to a scene.
	return Owner->conversion().matrix(localAt(resolveTime(t, Owner)));
}

GMatrix Node::GetWorldTM(TimeValue t)
{
	return Owner->conversion().matrix(worldAt(resolveTime(t, Owner)));
}

// ---- conversion -------------------------------------------------------------------

ConversionManager::ConversionManager() : System(IGAME_MAX)
{
	User = UserCoord{ 1, 1, 4, 2, 1, 0 };
	rebuild();
}

void ConversionManager::SetCoordSystem(CoordSystem system)
{
	System = system;
	++SetCalls;
	rebuild();
}

void ConversionManager::SetUserCoordSystem(UserCoord uc)
{
	User = uc;
	System = IGAME_USER;
	++SetCalls;
	rebuild();
}

static Point3 axisDirection(int code)
{
	switch (code)
	{
	case 0: return Point3(-1, 0, 0); // left
	case 1: return Point3(1, 0, 0);  // right
	case 2: return Point3(0, 0, 1);  // up
	case 3: return Point3(0, 0, -1); // down
	case 4: return Point3(0, 1, 0);  // in
	case 5: return Point3(0, -1, 0); // out
	// Any other code gives a zero axis, which makes C singular.
	default: return Point3(0, 0, 0);
	}
}

void ConversionManager::rebuild()
{
	// Row i of C is where input axis i goes: point() computes out_j as the sum over i of p_i *
	// C[i][j].
	for (auto& row : C)
		row[0] = row[1] = row[2] = 0.f;
	switch (System)
	{
	case IGAME_MAX:
		C[0][0] = C[1][1] = C[2][2] = 1.f;
		break;
	case IGAME_D3D: // (x, z, y)
		C[0][0] = 1.f; C[2][1] = 1.f; C[1][2] = 1.f;
		break;
	case IGAME_OGL: // (x, z, -y)
		C[0][0] = 1.f; C[2][1] = 1.f; C[1][2] = -1.f;
		break;
	case IGAME_USER:
	{
		const Point3 d[3] = { axisDirection(User.xAxis), axisDirection(User.yAxis), axisDirection(User.zAxis) };
		// Output axis j is p projected on d[j]. Example: codes x = 1 (right), y = 2 (up), z = 4
		// (in) give out = (x, z, y), the same as D3D.
		for (int j = 0; j < 3; ++j)
			for (int i = 0; i < 3; ++i)
				C[i][j] = d[j][i];
		break;
	}
	}
}

Point3 ConversionManager::point(const Point3& p) const
{
	return Point3(p.x * C[0][0] + p.y * C[1][0] + p.z * C[2][0],
		p.x * C[0][1] + p.y * C[1][1] + p.z * C[2][1],
		p.x * C[0][2] + p.y * C[1][2] + p.z * C[2][2]);
}

Point3 ConversionManager::vector(const Point3& v) const
{
	// C has no translation part, so vectors convert exactly as points do.
	return point(v);
}

GMatrix ConversionManager::matrix(const GMatrix& m) const
{
	// M' = C^-1 M C; C is a signed permutation, so C^-1 = C^T. A degenerate
	// user record (an axis code out of range) still gives a defined result.
	GMatrix c, ct;
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
		{
			c.m[i][j] = C[i][j];
			ct.m[i][j] = C[j][i];
		}
	return ct * m * c;
}

Point3 ConversionManager::uv(const Point3& uvw) const
{
	Point3 out = uvw;
	if (System == IGAME_USER)
	{
		// Only the user system flips. Example: vAxis 1 turns v = 0.25 into 0.75.
		if (User.uAxis == 0)
			out.x = 1.f - out.x;
		if (User.vAxis == 1)
			out.y = 1.f - out.y;
	}
	return out;
}

// ---- scene ------------------------------------------------------------------------

Scene::Scene()
{
	setAnimRange(0, 100);
}

Scene::~Scene()
{
	// Clears the global so that it never points at a destroyed scene.
	if (currentScene() == this)
		setCurrentScene(nullptr);
	for (const std::string& folder : OwnedFolders)
	{
		std::error_code ec;
		// The error_code overload reports failures without throwing out of the destructor, and
		// they are ignored.
		std::filesystem::remove_all(folder, ec);
	}
}

Node& Scene::addNode(const std::wstring& name, Kind kind, Node* parent)
{
	// Ids are 1-based positions and are never reused, because removed nodes stay in Nodes.
	// findNode(int) indexes by id - 1.
	Nodes.push_back(std::make_unique<Node>(this, (int)Nodes.size() + 1, name, kind, parent));
	Node* n = Nodes.back().get();
	if (parent)
		parent->Children.push_back(n);
	return *n;
}

Material& Scene::addMaterial(const std::wstring& name)
{
	Materials.push_back(std::make_unique<Material>(name));
	return *Materials.back();
}

int Scene::rootIndex(const Material* material) const
{
	for (size_t i = 0; i < Materials.size(); ++i)
		if (Materials[i].get() == material)
			return (int)i;
	return -1;
}

void Scene::setFrameRate(int fps)
{
	// Keeps the range in frames across the change; the division drops partial frames. Example:
	// frames 0-100 at 160 ticks per frame are ticks 0-16000, and at 25 fps (192 ticks) they become
	// 0-19200. A rate of 0 or below becomes 30.
	const int startFrame = Range.Start() / ticksPerFrame();
	const int endFrame = Range.End() / ticksPerFrame();
	FrameRate = fps > 0 ? fps : 30;
	setAnimRange(startFrame, endFrame);
}

void Scene::setAnimRange(int startFrame, int endFrame)
{
	Range = Interval(startFrame * ticksPerFrame(), endFrame * ticksPerFrame());
}

void Scene::removeNode(Node& node)
{
	// Only leaf nodes of this scene that are not yet removed. The node is detached but stays in
	// Nodes, so ids stay valid.
	if (node.Owner != this || node.Removed || !node.Children.empty())
		return;
	node.setParent(nullptr);
	node.Removed = true;
}

Node* Scene::findNode(const std::wstring& name) const
{
	// With duplicate names, the first node added wins.
	for (const auto& n : Nodes)
		if (!n->Removed && n->Name == name)
			return n.get();
	return nullptr;
}

Node* Scene::findNode(int id) const
{
	if (id < 1 || (size_t)id > Nodes.size() || Nodes[(size_t)id - 1]->Removed)
		return nullptr;
	return Nodes[(size_t)id - 1].get();
}

bool Scene::boundWorld(const Node& bone, GMatrix& world) const
{
	for (const auto& n : Nodes)
	{
		if (n->removed() || n->kind() != Kind::Mesh || !n->MeshPart || !n->MeshPart->IsObjectSkinned())
			continue;
		const auto* skin = dynamic_cast<const Skin*>(n->MeshPart->GetIGameSkin());
		if (const GMatrix* bound = skin ? skin->boneBind(bone.id()) : nullptr)
		{
			// The bone's bind pose in the world is its bind matrix times the mesh's world
			// transform at time 0. The first skinned mesh in Nodes order that binds the bone wins.
			world = *bound * n->worldAt(0);
			return true;
		}
	}
	return false;
}

std::unordered_map<int, GMatrix> Scene::boundWorlds() const
{
	std::unordered_map<int, GMatrix> worlds;
	for (const auto& n : Nodes)
	{
		if (n->removed() || n->kind() != Kind::Mesh || !n->MeshPart || !n->MeshPart->IsObjectSkinned())
			continue;
		const auto* skin = dynamic_cast<const Skin*>(n->MeshPart->GetIGameSkin());
		if (!skin || skin->boneBinds().empty())
			continue;
		const GMatrix placed = n->worldAt(0);
		// The first mesh that knows a bone's bind pose gives it.
		for (const auto& bind : skin->boneBinds())
			worlds.emplace(bind.first, bind.second * placed);
	}
	return worlds;
}

bool Scene::InitialiseIGame(bool selected)
{
	++InitCalls;
	// The bump makes every cached world transform recompute.
	++TransformRevision;
	SelectionOnly = selected;
	TopLevel.clear();
	for (auto& n : Nodes)
	{
		n->ViewParent = nullptr;
		n->ViewChildren.clear();
	}
	// Depth first over the real hierarchy; `seen` is the nearest ancestor
	// that is part of the view.
	std::function<void(Node*, Node*)> walk = [&](Node* node, Node* seen) {
		// A node that is not shown still walks its children, and they attach to the nearest shown
		// ancestor. Example: in A -> B -> C with only A and C selected, C's view parent is A.
		const bool visible = !selected || node->Selected;
		Node* next = seen;
		if (visible)
		{
			node->ViewParent = seen;
			if (seen)
				seen->ViewChildren.push_back(node);
			else
				TopLevel.push_back(node);
			next = node;
		}
		for (Node* c : node->Children)
			walk(c, next);
	};
	for (auto& n : Nodes)
		if (!n->Parent && !n->Removed)
			walk(n.get(), nullptr);
	Initialised = true;
	return true;
}

IGameMaterial* Scene::GetRootMaterial(int index)
{
	if (index < 0 || (size_t)index >= Materials.size())
		return nullptr;
	return Materials[(size_t)index].get();
}

IGameNode* Scene::GetTopLevelNode(int index)
{
	if (index < 0 || (size_t)index >= TopLevel.size())
		return nullptr;
	return TopLevel[(size_t)index];
}

void Scene::ReleaseIGame()
{
	// Nodes stay. GetTopLevelNode and GetNodeChild return null until the next InitialiseIGame.
	++ReleaseCalls;
	Initialised = false;
	TopLevel.clear();
	for (auto& n : Nodes)
	{
		n->ViewParent = nullptr;
		n->ViewChildren.clear();
	}
}

// ---- host ----------------------------------------------------------------------------

const MCHAR* Host::GetDir(int which)
{
	// Only the root id is known; any other id gives an empty string.
	return which == APP_MAXROOT_DIR ? RootDir.c_str() : L"";
}

void Host::ReportProblem(int severity, const MCHAR* text)
{
	// Problems are kept in order, with their text converted to UTF-8.
	Problems.push_back({severity, maxsub::utf8Of(text)});
}

Interval Host::GetAnimRange()
{
	Scene* s = currentScene();
	// Without a scene the range is 0-16000 ticks, which is frames 0-100 at 160 ticks per frame.
	return s ? s->animRange() : Interval(0, 100 * 160);
}

} // namespace maxsub
