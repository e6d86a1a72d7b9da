var
  d: array of Integer;
  s: array[1..3] of Integer;
  names: array of string;
  i: Integer;

function Sum(const a: array of Integer): Integer;
var
  i: Integer;
begin
  Result := 0;
  for i := 0 to High(a) do
    Result := Result + a[i];
end;

function Joined(const parts: array of string; const sep: string): string;
var
  i: Integer;
begin
  Result := '';
  for i := Low(parts) to High(parts) do
  begin
    if i > 0 then
      Result := Result + sep;
    Result := Result + parts[i];
  end;
end;

procedure Bump(a: array of Integer);
begin
  a[0] := a[0] + 100;
  Print(a[0]);
end;

procedure Clear(var a: array of Integer);
var
  i: Integer;
begin
  for i := 0 to Length(a) - 1 do
    a[i] := 0;
end;

function Size(const a: array of Integer): Integer;
begin
  Result := Length(a);
end;

begin
  Print(Sum([1, 2, 3]));
  Print(Sum([]));
  Print(Size([]));
  SetLength(d, 4);
  for i := 0 to 3 do
    d[i] := i + 1;
  Print(Sum(d));
  s[1] := 5;
  s[2] := 6;
  s[3] := 7;
  Print(Sum(s));
  Print(Size(s));
  Bump(s);
  Print(s[1]);
  Clear(s);
  Print(Sum(s));
  SetLength(names, 2);
  names[0] := 'a';
  names[1] := 'b';
  Print(Joined(names, ', '));
  Print(Joined(['x', 'y', 'z'], '-'));
end.
