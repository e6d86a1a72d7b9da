var
  total: Integer;

procedure Outer(n: Integer; var acc: Integer);
var
  count: Integer;
  text: string;

  procedure Add(k: Integer);
  begin
    count := count + 1;
    acc := acc + k;
    text := text + IntToStr(k);
  end;

  function Twice(k: Integer): Integer;

    function Inner: Integer;
    begin
      Result := k * 2 + n;
    end;

  begin
    Result := Inner;
  end;

var
  i: Integer;
begin
  count := 0;
  text := '';
  for i := 1 to n do
    Add(Twice(i));
  Print(text);
  Print(count);
end;

function Fact(n: Integer): Integer;
  function Below: Integer;
  begin
    if n <= 1 then
      Result := 1
    else
      Result := Fact(n - 1);
  end;
begin
  Result := n * Below;
end;

procedure Shadow;
var
  total: Integer;
  procedure SetIt;
  begin
    total := 99;
  end;
begin
  total := 1;
  SetIt;
  Print(total);
end;

begin
  total := 0;
  Outer(3, total);
  Print(total);
  Print(Fact(5));
  total := 7;
  Shadow;
  Print(total);
end.
